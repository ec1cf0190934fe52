// The hint for a device the system refuses to this user: read from the device's own owner,
// group and mode.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/DeviceAccess.h"
#include "support/TestSupport.h"

namespace ostra {
namespace {

using test::TempDir;

// A group other than root's that the file can be given: dialout where this user may hand
// files to it (root), else this user's own group.
gid_t SomeUsersGroup(std::string& name) {
    const group* dialout = getgrnam("dialout");
    const gid_t id = getuid() == 0 && dialout != nullptr ? dialout->gr_gid : getgid();
    const group* entry = getgrgid(id);
    name = entry != nullptr ? entry->gr_name : std::to_string(id);
    return id;
}

struct HintCase {
    const char* Name;
    mode_t Mode;
    bool GroupOfUsers;
    uint32_t Error;
    const char* Expected;  // with {path}, {group}, {owner} filled in; empty: no hint
};

std::string Fill(std::string text, const std::string& path, const std::string& group) {
    for (const auto& [key, value] :
         {std::pair<std::string, std::string>{"{path}", path}, {"{group}", group}}) {
        for (auto at = text.find(key); at != std::string::npos; at = text.find(key)) {
            text.replace(at, key.size(), value);
        }
    }
    return text;
}

TEST(DeviceAccessTest, the_hint_names_the_devices_own_group_or_says_that_only_its_owner_may) {
    const HintCase cases[] = {
        {"group may read and write", 0660, true, EACCES,
         "Your user may not use {path}. Add it to the group '{group}' (sudo usermod -aG {group} "
         "$USER) and log in again."},
        {"refused by EPERM", 0660, true, EPERM,
         "Your user may not use {path}. Add it to the group '{group}' (sudo usermod -aG {group} "
         "$USER) and log in again."},
        {"group may only read", 0640, true, EACCES, "owner"},
        {"owner alone", 0600, true, EACCES, "owner"},
        {"root's group is never suggested", 0660, false, EACCES, "owner"},
        {"another error", 0660, true, EBUSY, ""},
        {"no error", 0660, true, 0, ""},
    };
    TempDir dir;
    std::string usersGroup;
    const gid_t usersGroupId = SomeUsersGroup(usersGroup);
    for (const HintCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string path = (dir / "ttyUSB0").string();
        test::WriteFileText(path, "");
        ASSERT_EQ(chmod(path.c_str(), c.Mode), 0);
        if (!c.GroupOfUsers && getuid() != 0) {
            continue;  // only root can hand a file to root's group
        }
        ASSERT_EQ(chown(path.c_str(), static_cast<uid_t>(-1), c.GroupOfUsers ? usersGroupId : 0),
                  0);
        const std::string hint = DeviceAccessHint(path, c.Error);
        const std::string expected = c.Expected;
        if (expected == "owner") {
            EXPECT_EQ(hint.rfind("Your user may not use " + path + ". Only its owner '", 0), 0u)
                << hint;
            EXPECT_EQ(hint.find("usermod"), std::string::npos) << hint;
        } else {
            EXPECT_EQ(hint, Fill(expected, path, usersGroup));
        }
    }
}

TEST(DeviceAccessTest, a_device_that_cannot_be_examined_gets_no_hint) {
    EXPECT_EQ(DeviceAccessHint("/dev/ostra-no-such-tty", EACCES), "");
}

}  // namespace
}  // namespace ostra
