/*
 * Takes a link from a closed port to an identified chip in a fixed order of steps and hands it
 * back still in programming mode. The hooks are set before the port opens, so that progress, stop
 * requests and silence reports already work while connecting.
 */
#include "programming/ChipConnection.h"

namespace ostra {

void ConnectLink(TRavaRava& link, const std::string& portName,
                 const std::function<void(const std::string&)>& log) {
    auto say = [&log](const std::string& line) {
        // The default log is an empty std::function, and calling one throws.
        if (log) {
            log(line);
        }
    };
    say("opening serial port " + portName);
    link.OpenPort(portName);
    say("reseting programmer");
    link.ResetProgrammer();
    say("setting port time to 100");
    link.SetPortTime(100);
    say("enabling programming mode");
    link.EnterProgrammingMode();
    say("reading chip type...");
    link.ReadChipType();
}

std::unique_ptr<TRavaRava> ConnectToChip(PortOpener& ports, const std::string& portName,
                                         const ChipJobReport& report) {
    auto link = std::make_unique<TRavaRava>(&ports);
    link->Progress = report.Progress;
    link->WaitStop = report.Stop;
    link->WaitWatch = report.Waiting;
    ConnectLink(*link, portName);
    if (report.ChipIdentified) {
        // The chip's name can be reported only from here on, after ReadChipType has returned.
        report.ChipIdentified(link->Chip().Name);
    }
    return link;
}

}  // namespace ostra
