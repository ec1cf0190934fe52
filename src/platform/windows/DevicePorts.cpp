#include "platform/DevicePorts.h"
#include "platform/windows/SerialPort.h"

namespace ostra {

std::string DevicePath(const std::string& name) {
    return name.find_first_of("\\/") != std::string::npos ? name : "\\\\.\\" + name;
}

bool DevicePresent(const std::string& name) {
    // A COM port is there when the system can name its device.
    wchar_t target[512];
    const std::wstring wide(name.begin(), name.end());
    return QueryDosDeviceW(wide.c_str(), target, 512) != 0;
}

bool SameDevice(const std::string& name, const std::string& other) {
    // COM names are the system's own: no links, and any case.
    return CompareStringOrdinal(std::wstring(name.begin(), name.end()).c_str(), -1,
                                std::wstring(other.begin(), other.end()).c_str(), -1,
                                TRUE) == CSTR_EQUAL;
}

OpenResult OpenDevicePort(const std::string& name) {
    if (name.empty()) {
        return {nullptr, OpenFailure::kNotFound, ERROR_FILE_NOT_FOUND};
    }
    return Win32SerialPort::Open(DevicePath(name));
}

}  // namespace ostra
