/*
 * Gives the C library's text for an errno value and a sample port name.
 */
#include "platform/SystemErrorText.h"

#include <cstring>

namespace ostra {

std::string SystemErrorText(std::uint32_t error) {
    return std::strerror(static_cast<int>(error));
}

const char* ExamplePortName() {
    return "ttyUSB0";
}

}  // namespace ostra
