/*
 * Turns a link error code into its message by using the code as an index. The order of the texts
 * is therefore part of the contract: 0 is the address error and 14 is Aborted, and a new text must
 * stand at its code's position.
 */
#include "programming/ErrorText.h"

#include <array>

namespace ostra {

std::string ErrorText(int32_t code) {
    static constexpr std::array<const char*, 15> kTexts = {
        "Memory address out of range.",
        "Error loading hex file. (Bad checksum)",
        "Programmer Error. (Bad echo)",
        "Programmer Error. (Bad acknowledge)",
        "Programmer not connected.",
        "Error opening serial port. Port already in use?",
        "Error opening serial port. Port not available.",
        "Serial port error!",
        "Unknown chip type.",
        "Unable to enter programming mode.",
        "Flash verify error!",
        "Flash programm error!",
        "EEProm verify error!",
        "EEProm programm error!",
        "Aborted.",
    };
    // Negative codes are caught before the cast to size_t, which would turn -1 into a huge index.
    if (code < 0 || code >= static_cast<int32_t>(kTexts.size())) {
        return "Unknown Error";
    }
    return kTexts[static_cast<std::size_t>(code)];
}

}  // namespace ostra
