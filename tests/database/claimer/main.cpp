// A station that does nothing but take numbers: claims leases of a series and reserves every
// number of them, until it holds COUNT, printing each on its own line.
#include <iostream>
#include <string>

#include "ledger/SharedLedger.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: ostra-test-claimer URI SERIES COUNT STATION\n";
        return 2;
    }
    const std::string series = argv[2];
    const long count = std::stol(argv[3]);
    const std::string station = argv[4];
    try {
        ostra::ledger::SharedLedger ledger(argv[1], station);
        long taken = 0;
        while (taken < count) {
            const ostra::ledger::Lease lease = ledger.ClaimLease(series);
            for (uint64_t n = lease.First; n <= lease.Last && taken < count; ++n, ++taken) {
                const std::string run = station + "-" + std::to_string(taken);
                std::cout << ledger.Reserve(series, {run, "P1", station}, run) << '\n';
            }
        }
    } catch (const ostra::ledger::LedgerError& error) {
        std::cerr << error.what() << '\n';
        return 1;
    }
    return 0;
}
