#include "programming/ChipConnection.h"

namespace ostra {

std::unique_ptr<TRavaRava> ConnectToChip(PortOpener& ports, const std::string& portName,
                                         const ChipJobReport& report) {
    auto link = std::make_unique<TRavaRava>(&ports);
    link->Progress = report.Progress;
    link->WaitStop = report.Stop;
    link->WaitWatch = report.Waiting;
    link->OpenPort(portName);
    link->ResetProgrammer();
    link->SetPortTime(100);
    link->EnterProgrammingMode();
    link->ReadChipType();
    if (report.ChipIdentified) {
        report.ChipIdentified(link->Chip.Name);
    }
    return link;
}

}  // namespace ostra
