#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/SerialPort.h"
#include "programmer/Progress.h"
#include "programmer/RavaRava.h"

namespace ostra {

// How a job on the chip reports: the chip's name once it is known, and the progress of its
// transfers, which can also stop them; Stop is asked while the link waits on the line, so that
// a stop gets through on a dead line too (code 14); Waiting hears how long the line has been
// silent then (SerialPort::WaitWatch).
struct ChipJobReport {
    std::function<void(const std::string& chip)> ChipIdentified;
    ProgressHook Progress;
    SerialPort::StopCheck Stop;
    // Initialised, so that the callers' brace lists need not name it.
    SerialPort::WaitWatch Waiting = {};
};

// Opens the port, resets the programmer, sends the timing value 100, enters programming mode
// and identifies the chip, as the chip query begins; the link's transfers report to the hook.
// The caller leaves programming mode when it is done. Link failures are thrown as EProgError.
std::unique_ptr<TRavaRava> ConnectToChip(PortOpener& ports, const std::string& portName,
                                         const ChipJobReport& report = {});

}  // namespace ostra
