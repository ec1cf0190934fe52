#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/SerialPort.h"
#include "programmer/ProgError.h"

namespace ostra {

// The outcome of a short query: its text, or the link error that ended it.
struct QueryResult {
    std::string Text;
    std::optional<EProgError> Error;
    bool Succeeded() const { return !Error.has_value(); }
};

// Resets the programmer and asks for its identity. whileOpen, if given, is called with the
// identity while the port is still open (the window shows it before the port is released).
QueryResult CheckProgrammer(PortOpener& ports, const std::string& portName,
                            const std::function<void(const std::string&)>& whileOpen = {});

// Enters programming mode, names the chip from its signature and releases the target. After a
// failure the text is empty, even when the name had already been read.
QueryResult QueryChipType(PortOpener& ports, const std::string& portName);

}  // namespace ostra
