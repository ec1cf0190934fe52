// ostra-cli with kill points, for tests only (never installed): the same commands, its ports,
// ledger (alone or in front of the shared database) and run records wrapped so that it kills
// itself at the point OSTRA_KILL_AT names.
#include <exception>
#include <iostream>

#include "cli/Commands.h"
#include "killable/KillPoint.h"
#include "killable/KillingWrappers.h"
#include "programming/PortsByName.h"

int main(int argc, char** argv) {
    ostra::test::KillPoint point;
    try {
        point = ostra::test::KillPoint::FromEnvironment();
    } catch (const std::exception& error) {
        std::cerr << error.what() << '\n';
        return 2;
    }
    ostra::test::SentTally tally;
    ostra::PortsByName systemPorts;
    ostra::test::KillingPortOpener ports(systemPorts, point, tally);
    ostra::cli::CliContext context(ports);
    context.Keeping.OpenLedger = [&point](const std::filesystem::path& file) {
        return ostra::test::KillingLedger(ostra::ledger::OpenMachineLedger(file), point);
    };
    context.Keeping.OpenStationLedger = [&point](const std::filesystem::path& file,
                                                 const std::string& uri, const std::string& station,
                                                 bool offlineLease) {
        return ostra::test::KillingLedger(
            ostra::ledger::OpenStationLedger(file, uri, station, offlineLease), point);
    };
    context.Keeping.OpenRecord = [&point](const std::filesystem::path& file) {
        return ostra::test::KillingRecord(ostra::cli::OpenRunJournal(file), point);
    };
    const int code = ostra::cli::RunCommandLine(argc, argv, context);
    tally.WriteIfAsked();
    return code;
}
