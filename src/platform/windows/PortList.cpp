/*
 * Builds the list of serial ports from two sources. The spooler supplies the names, and the device
 * manager supplies details, keyed by port name, that are joined to them. The spooler's list
 * decides which ports appear: a device it does not name is left out, and a name without a device
 * is still listed. A failure in either source yields less data rather than an error.
 */
#include <windows.h>
// After windows.h, which they need.
#include <devguid.h>
#include <setupapi.h>
#include <winspool.h>

#include <map>
#include <vector>

#include "platform/ComPortNames.h"
#include "platform/PortList.h"
#include "platform/Utf8Path.h"

namespace ostra {

namespace {

std::vector<std::string> ComPortNamesOfSystem() {
    DWORD needed = 0;
    DWORD returned = 0;
    // The first call only learns the size.
    ::EnumPortsW(nullptr, 1, nullptr, 0, &needed, &returned);
    if (needed == 0) {
        return {};
    }
    std::vector<BYTE> buffer(needed, 0);
    if (!::EnumPortsW(nullptr, 1, buffer.data(), needed, &needed, &returned)) {
        return {};
    }
    // The names that pName points to lie in the same buffer, so it must outlive the loop.
    const auto* info = reinterpret_cast<const PORT_INFO_1W*>(buffer.data());
    std::vector<std::string> names;
    for (DWORD i = 0; i < returned; ++i) {
        if (info[i].pName != nullptr) {
            names.push_back(Utf8FromPath(std::filesystem::path(info[i].pName)));
        }
    }
    return ComPortNames(names);
}

std::string Utf8(const std::wstring& text) {
    return Utf8FromPath(std::filesystem::path(text));
}

// Reads one text property of a device; a missing one, or one too long for the buffer, comes back
// empty.
std::wstring DeviceProperty(HDEVINFO devices, SP_DEVINFO_DATA& device, DWORD property) {
    wchar_t text[512] = {};
    // Two bytes are held back so that the zeroed last character ends the text even if the registry
    // value has no terminator.
    if (!::SetupDiGetDeviceRegistryPropertyW(devices, &device, property, nullptr,
                                             reinterpret_cast<BYTE*>(text), sizeof text - 2,
                                             nullptr)) {
        return {};
    }
    return text;
}

// The COM name is kept in the device's own registry key; an empty result makes PortDevices skip
// the device.
std::wstring PortNameOf(HDEVINFO devices, SP_DEVINFO_DATA& device) {
    HKEY key = ::SetupDiOpenDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    // This call reports failure with INVALID_HANDLE_VALUE, not with a null key.
    if (key == INVALID_HANDLE_VALUE) {
        return {};
    }
    wchar_t name[64] = {};
    DWORD size = sizeof name - 2;
    const LSTATUS read =
        ::RegGetValueW(key, nullptr, L"PortName", RRF_RT_REG_SZ, nullptr, name, &size);
    ::RegCloseKey(key);
    return read == ERROR_SUCCESS ? std::wstring(name) : std::wstring();
}

// The device manager's ports by their COM names; none where it tells nothing (Wine).
std::map<std::string, ComPortDevice> PortDevices() {
    std::map<std::string, ComPortDevice> found;
    HDEVINFO devices =
        ::SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (devices == INVALID_HANDLE_VALUE) {
        return found;
    }
    SP_DEVINFO_DATA device{};
    // SetupDiEnumDeviceInfo fails unless cbSize is set beforehand.
    device.cbSize = sizeof device;
    for (DWORD i = 0; ::SetupDiEnumDeviceInfo(devices, i, &device); ++i) {
        ComPortDevice port;
        port.PortName = Utf8(PortNameOf(devices, device));
        if (port.PortName.empty()) {
            continue;
        }
        wchar_t instance[512] = {};
        if (::SetupDiGetDeviceInstanceIdW(devices, &device, instance, 511, nullptr)) {
            port.InstanceId = Utf8(instance);
        }
        port.Enumerator = Utf8(DeviceProperty(devices, device, SPDRP_ENUMERATOR_NAME));
        port.Manufacturer = Utf8(DeviceProperty(devices, device, SPDRP_MFG));
        port.Description = Utf8(DeviceProperty(devices, device, SPDRP_DEVICEDESC));
        // The key is copied before the move empties port; if two devices claim one name, the later
        // one wins.
        found[port.PortName] = std::move(port);
    }
    ::SetupDiDestroyDeviceInfoList(devices);
    return found;
}

}  // namespace

// The spooler's list names every port; the device manager says what each is.
std::vector<SerialPortInfo> ListSerialPorts() {
    const std::map<std::string, ComPortDevice> devices = PortDevices();
    std::vector<SerialPortInfo> ports;
    for (const std::string& name : ComPortNamesOfSystem()) {
        // The lookup is exact, case included.
        const auto device = devices.find(name);
        ports.push_back(ComPortInfo(name, device == devices.end() ? nullptr : &device->second));
    }
    PutUsbAdaptersFirst(ports);
    return ports;
}

// There is no port monitor on Windows, so callers must handle null.
std::unique_ptr<PortMonitor> WatchSerialPorts() {
    return nullptr;
}

}  // namespace ostra
