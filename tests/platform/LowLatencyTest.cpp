// Low-latency mode while a port is open, through a stand-in for the tty driver's setting.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/posix/SerialPort.h"

namespace ostra {
namespace {

// A pseudo-terminal: a real tty for the port to open.
class PseudoTerminal {
  public:
    // The other end can be opened only after grantpt and unlockpt. If a step fails, the path stays
    // empty, which the tests check before they go on.
    PseudoTerminal() : master_(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)) {
        if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0) {
            // ptsname returns a buffer that a later call may overwrite, so the name is copied into
            // the string.
            path_ = ptsname(master_);
        }
    }
    ~PseudoTerminal() {
        if (master_ >= 0) {
            close(master_);
        }
    }
    const std::string& Path() const { return path_; }

  private:
    // Kept open for the object's whole life: closing the master would hang up the terminal while
    // the port is using it.
    int master_;
    std::string path_;
};

// The driver's setting as a test lays it out; every change asked for is noted.
class FakeDriver : public LowLatencyControl {
  public:
    // No setting stands for a tty whose driver has no such mode; refuses stands for one that has
    // it but rejects changes.
    FakeDriver(std::optional<bool> setting, bool refuses) : setting_(setting), refuses_(refuses) {}
    std::optional<bool> Get(int) override { return setting_; }
    bool Set(int, bool on) override {
        // Noted before the refusal is decided, so a rejected request appears in Changes as well.
        Changes.push_back(on);
        if (refuses_ || !setting_) {
            return false;
        }
        setting_ = on;
        return true;
    }
    std::optional<bool> Setting() const { return setting_; }
    std::vector<bool> Changes;

  private:
    std::optional<bool> setting_;
    bool refuses_;
};

struct LatencyCase {
    const char* Name;
    std::optional<bool> Before;
    bool Refuses;
    std::optional<bool> WhileOpen;
    // For a setting that starts off, {true, false} is one request at open and one at close. A
    // refused request leaves just {true}: there is nothing to undo.
    std::vector<bool> Changes;  // over open and close
};

TEST(LowLatencyTest, a_port_is_low_latency_while_open_and_as_it_was_after) {
    const LatencyCase cases[] = {
        {"off: on while open, off again after", false, false, true, {true, false}},
        {"already on: left alone", true, false, true, {}},
        {"the driver refuses: the port works as it is", false, true, false, {true}},
        {"no such setting (pseudo-terminal, most non-USB ports)",
         std::nullopt,
         false,
         std::nullopt,
         {}},
    };
    for (const LatencyCase& c : cases) {
        SCOPED_TRACE(c.Name);
        PseudoTerminal tty;
        ASSERT_FALSE(tty.Path().empty());
        FakeDriver driver(c.Before, c.Refuses);
        OpenResult opened = PosixSerialPort::Open(tty.Path(), driver);
        ASSERT_TRUE(opened.Port) << "errno " << opened.SystemError;
        EXPECT_EQ(driver.Setting(), c.WhileOpen);
        // Destroying the port closes it, and the old setting must come back at this point. The
        // driver has to outlive the port, so it is declared first.
        opened.Port.reset();
        EXPECT_EQ(driver.Setting(), c.Before);
        EXPECT_EQ(driver.Changes, c.Changes);
    }
}

TEST(LowLatencyTest, a_port_that_fails_to_open_leaves_the_setting_alone) {
    FakeDriver driver(false, false);
    EXPECT_FALSE(PosixSerialPort::Open("/dev/ostra-no-such-tty", driver).Port);
    // Setting alone would not be enough here: a switch on and back off would look the same
    // afterwards.
    EXPECT_TRUE(driver.Changes.empty());
}

TEST(LowLatencyTest, the_system_driver_leaves_a_pseudo_terminal_as_it_is) {
    PseudoTerminal tty;
    ASSERT_FALSE(tty.Path().empty());
    // Opened directly, without PosixSerialPort, so that the real control is tested on its own. On
    // a terminal without the setting, Get must give no value, not false, and Set must report
    // failure.
    const int fd = open(tty.Path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(SystemLowLatencyControl().Get(fd), std::nullopt);
    EXPECT_FALSE(SystemLowLatencyControl().Set(fd, true));
    close(fd);
}

}  // namespace
}  // namespace ostra
