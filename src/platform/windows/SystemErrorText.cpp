/*
 * Windows versions of the system error text and the example port name.
 */
#include "platform/SystemErrorText.h"

#include "platform/windows/Win32ErrorText.h"

namespace ostra {

std::string SystemErrorText(std::uint32_t error) {
    return Win32ErrorText(error);
}

const char* ExamplePortName() {
    return "COM3";
}

}  // namespace ostra
