// The port box and the queries with the machine's own devices: a remembered device path, and
// a device the system refuses to this user.
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>

#include "FormsTestSupport.h"

namespace ostra::formstest {
namespace {

using M = forms::MainFormControls;
using P = forms::ProgFormControls;

// One remembered path and the text the port box must show for it.
struct RememberedCase {
    const char* Name;
    // GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its
    // raw bytes.
    friend void PrintTo(const RememberedCase& c, std::ostream* out) { *out << c.Name; }
    const char* Remembered;
    const char* Shown;
};

class RememberedDeviceTest : public testing::TestWithParam<RememberedCase> {};

TEST_P(RememberedDeviceTest, a_device_path_is_kept_while_the_device_is_there) {
    const CatalogCopy catalog(DemoFolder());
    TestProgram program(catalog.Path());
    // Set before the main window is shown, because the test is about what the box holds at start.
    program.Remembered.Value = GetParam().Remembered;
    program.ShowMain();
    EXPECT_EQ(program.Main()[M::PortBox].Text, GetParam().Shown);
}

// The last argument turns each case's name into part of the test name, so names may hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Paths, RememberedDeviceTest,
    testing::Values(RememberedCase{"a_device_that_exists", "/dev/tty", "/dev/tty"},
                    // Gone from the machine: the first port is offered instead.
                    RememberedCase{"a_device_that_is_gone", "/dev/ttyACM7-none", "ttyS0"},
                    RememberedCase{"a_file_that_is_no_device", "/etc/hostname", "ttyS0"}),
    [](const auto& info) { return std::string(info.param.Name); });

// A system that refuses every device to this user.
class RefusingPorts : public PortOpener {
  public:
    // Gives no port and passes EACCES on as the system's error number, so the refusal does not
    // depend on the machine's devices or on who runs the test.
    OpenResult Open(const std::string&) override {
        return {nullptr, OpenFailure::kOther, static_cast<uint32_t>(EACCES)};
    }
};

// A stand-in device whose group may read and write it, and the hint that names that group.
struct StandInDevice {
    StandInDevice() {
        // An ordinary empty file is enough, as only its group and mode matter here and
        // RefusingPorts never opens it.
        test::WriteFileText(Path, "");
        const group* dialout = getgrnam("dialout");
        // Only root may hand a file to any group, so root uses dialout where it exists; other
        // users fall back to their own group, which they are allowed to set.
        const gid_t groupId = getuid() == 0 && dialout != nullptr ? dialout->gr_gid : getgid();
        // An owner of -1 leaves the owner unchanged, and only the group is set.
        EXPECT_EQ(chown(Path.c_str(), static_cast<uid_t>(-1), groupId), 0);
        EXPECT_EQ(chmod(Path.c_str(), 0660), 0);
        // Copied at once, since getgrgid returns a pointer to storage that a later call may
        // overwrite.
        const std::string name = getgrgid(groupId)->gr_name;
        Hint = "Your user may not use " + Path + ". Add it to the group '" + name +
               "' (sudo usermod -aG " + name + " $USER) and log in again.";
    }
    // Declared before Path, which is built from it; both are ready before the constructor's body
    // creates the file.
    test::TempDir Folder;
    std::string Path = (Folder / "ttyUSB0").string();
    std::string Hint;
};

TEST(DevicePortsTest, a_refused_port_names_the_group_that_may_use_it_in_the_error_box) {
    const StandInDevice stand;
    const std::string& device = stand.Path;
    const CatalogCopy catalog(DemoFolder());
    RefusingPorts ports;
    MemoryPortMemory memory;
    forms::AppEnvironment environment{ports, memory, {}, {}, catalog.Path().string(), {}, {}, {}};
    FakeToolkit toolkit;
    forms::ProgramWindows program(environment, toolkit);
    FakeWindow& main = toolkit.Window("MainForm");
    main.Show();
    main.Type(M::PortBox, device);
    main.Click(M::CheckButton);
    // The check above gives the first error box. Picking the first item of the first group and
    // running the timers out prepares the update, whose click gives the second.
    main.PickNode(M::TreeView, forms::TreeNode{0, 0});
    toolkit.FireTimers();
    main.Click(M::ButtonUpdate);

    // Stops the test on a wrong count; otherwise the loop would pass without checking anything
    // when no box appeared.
    ASSERT_EQ(toolkit.Messages.size(), 2u);
    for (const SeenMessage& box : toolkit.Messages) {
        EXPECT_EQ(box.Kind, forms::MessageKind::kError);
        EXPECT_EQ(box.Text, "Serial port error!\n\n" + stand.Hint);
    }
}

TEST(DevicePortsTest, installed_on_a_refused_port_names_the_group_too) {
    const StandInDevice stand;
    const CatalogCopy catalog(DemoFolder());
    RefusingPorts ports;
    MemoryPortMemory memory;
    forms::AppEnvironment environment{ports, memory, {}, {}, catalog.Path().string(), {}, {}, {}};
    FakeToolkit toolkit;
    forms::ProgramWindows program(environment, toolkit);
    FakeWindow& main = toolkit.Window("MainForm");
    FakeWindow& dialog = toolkit.Window("ProgForm");
    main.Show();
    main.PickNode(M::TreeView, forms::TreeNode{0, 0});
    toolkit.FireTimers();
    main.Type(M::PortBox, stand.Path);
    std::vector<std::string> log;
    std::string status, tip;
    // Runs on every pass of the dialog's modal loop, but acts only once the button reads Close. It
    // copies the texts before clicking, since that click ends the dialog.
    toolkit.User = [&](FakeWindow* top) {
        if (top == &dialog && dialog[P::CloseButton].Text == "Close") {
            log = dialog[P::Memo].Lines;
            status = dialog[P::StatusLabel].Text;
            tip = dialog[P::StatusLabel].ToolTip;
            dialog.Click(P::CloseButton);
        }
    };
    // Returns after the callback has closed the dialog, so the copied values can be checked right
    // below.
    main.Click(M::InstalledButton);

    // The status line keeps the link's own text; what to do is in the log and under the pointer.
    EXPECT_EQ(status, "Serial port error!");
    // Must stop the test on an empty log, because calling back() on an empty vector is undefined.
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), stand.Hint);
    EXPECT_EQ(tip, "Serial port error!\n\n" + stand.Hint);
}

}  // namespace
}  // namespace ostra::formstest
