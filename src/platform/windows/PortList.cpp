#include <windows.h>
#include <winspool.h>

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
    const auto* info = reinterpret_cast<const PORT_INFO_1W*>(buffer.data());
    std::vector<std::string> names;
    for (DWORD i = 0; i < returned; ++i) {
        if (info[i].pName != nullptr) {
            names.push_back(Utf8FromPath(std::filesystem::path(info[i].pName)));
        }
    }
    return ComPortNames(names);
}

}  // namespace

// The system's port list names the ports and nothing more.
std::vector<SerialPortInfo> ListSerialPorts() {
    std::vector<SerialPortInfo> ports;
    for (std::string& name : ComPortNamesOfSystem()) {
        ports.push_back(SerialPortInfo{std::move(name), {}, {}, {}, {}, false});
    }
    return ports;
}

std::unique_ptr<PortMonitor> WatchSerialPorts() {
    return nullptr;
}

}  // namespace ostra
