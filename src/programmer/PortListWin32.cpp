/*
 * Lists the ports the Windows spooler knows, converts their names to UTF-8 and passes them through
 * ComPortNames; a failed query gives an empty list.
 */
#include <windows.h>
#include <winspool.h>

#include <vector>

#include "programmer/ComPortNames.h"
#include "programmer/PortList.h"
#include "programmer/Utf8Path.h"

namespace ostra {

std::vector<std::string> ListSerialPorts() {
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
    // The buffer holds the records and also the strings their pName fields point to, so it must
    // outlive the loop.
    const auto* info = reinterpret_cast<const PORT_INFO_1W*>(buffer.data());
    std::vector<std::string> names;
    for (DWORD i = 0; i < returned; ++i) {
        if (info[i].pName != nullptr) {
            names.push_back(Utf8FromPath(std::filesystem::path(info[i].pName)));
        }
    }
    return ComPortNames(names);
}

}  // namespace ostra
