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

// The way to the chip, as every job on it begins: opens the port, resets the programmer, sends
// the timing value 100, enters programming mode and identifies the chip. Each step's log line
// goes to log before the step is taken. Link failures are thrown as EProgError.
void ConnectLink(TRavaRava& link, const std::string& portName,
                 const std::function<void(const std::string&)>& log = {});

// The same on a new link whose transfers report to the hook. The caller leaves programming mode
// when it is done.
std::unique_ptr<TRavaRava> ConnectToChip(PortOpener& ports, const std::string& portName,
                                         const ChipJobReport& report = {});

}  // namespace ostra
