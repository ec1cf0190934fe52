/*
 * Turns a refused open of a device into advice, built from the owner, group and mode its node has
 * now. Ids become names through the system's user and group databases; an error that is not about
 * permission gives an empty hint.
 */
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/DeviceAccess.h"

namespace ostra {

namespace {

std::string GroupName(gid_t id) {
    // The entry lies in storage that the next lookup may overwrite, so the name is copied out at
    // once.
    const group* entry = getgrgid(id);
    return entry != nullptr ? entry->gr_name : std::to_string(id);
}

std::string UserName(uid_t id) {
    const passwd* entry = getpwuid(id);
    return entry != nullptr ? entry->pw_name : std::to_string(id);
}

}  // namespace

std::string DeviceAccessHint(const std::string& devicePath, uint32_t systemError) {
    if (systemError != EACCES && systemError != EPERM) {
        return {};
    }
    struct stat info {};
    if (stat(devicePath.c_str(), &info) != 0) {
        return {};
    }
    const std::string refused = "Your user may not use " + devicePath + ".";
    // Both bits are needed: mode 0660 passes, 0640 leads to the owner's advice.
    constexpr mode_t kGroupReadWrite = S_IRGRP | S_IWGRP;
    // Joining the group helps only when the group may read and write; and nobody should be
    // told to join root's group.
    if ((info.st_mode & kGroupReadWrite) == kGroupReadWrite && info.st_gid != 0) {
        const std::string group = GroupName(info.st_gid);
        return refused + " Add it to the group '" + group + "' (sudo usermod -aG " + group +
               " $USER) and log in again.";
    }
    return refused + " Only its owner '" + UserName(info.st_uid) +
           "' may open it; ask the administrator of this machine for access.";
}

}  // namespace ostra
