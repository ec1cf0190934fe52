// Names that lead to one device: a link to a terminal and the terminal itself, on real
// pseudo-terminals of this machine.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/DevicePorts.h"
#include "support/TestSupport.h"

namespace ostra {
namespace {

// A pseudo-terminal, open while the object lives.
class Terminal {
  public:
    Terminal() : master_(posix_openpt(O_RDWR | O_NOCTTY)) {
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
            throw std::runtime_error("no pseudo-terminal");
        }
        path_ = ptsname(master_);
    }
    ~Terminal() { close(master_); }
    const std::string& Path() const { return path_; }

  private:
    int master_;
    std::string path_;
};

TEST(DeviceLinksTest, a_link_names_the_device_it_leads_to_and_no_other) {
    test::TempDir dir;
    const Terminal line;
    const Terminal other;
    std::filesystem::create_symlink(line.Path(), dir / "line-3");
    test::WriteFileText(dir / "plain", "not a device");

    EXPECT_TRUE(SameDevice((dir / "line-3").string(), line.Path()));
    EXPECT_TRUE(SameDevice(line.Path(), line.Path()));
    EXPECT_FALSE(SameDevice((dir / "line-3").string(), other.Path()));
    EXPECT_FALSE(SameDevice((dir / "plain").string(), (dir / "plain").string()));
    EXPECT_FALSE(SameDevice((dir / "missing").string(), line.Path()));
}

}  // namespace
}  // namespace ostra
