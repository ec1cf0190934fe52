// ostra-cli ports on a machine that udev describes: a USB adapter with its vendor, model,
// serial number and stable path, a built-in UART, and a legacy port without a UART behind it.
// umockdev stands in for sysfs and the udev database.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/CliRun.h"

namespace ostra::test {
namespace {

const std::string kMachine = std::string(OSTRA_TEST_DATA) + "/udev/ftdi-adapter.umockdev";

// The tests skip instead of failing where umockdev-run is not found.
bool HaveUmockdev() {
    return !FindProgram("umockdev-run").empty();
}

ProcessResult PortsOnFakeMachine(const std::vector<std::string>& options) {
    // What follows "--" is the command run inside the fake machine, so options appended at the end
    // reach the ports command and not umockdev-run.
    std::vector<std::string> args = {
        FindProgram("umockdev-run"), "--device", kMachine, "--", OSTRA_CLI_PATH, "ports"};
    args.insert(args.end(), options.begin(), options.end());
    return RunProcess(args);
}

TEST(PortsCommandTest, a_usb_adapter_is_listed_first_with_what_a_person_knows_it_by) {
    if (!HaveUmockdev()) {
        GTEST_SKIP() << "umockdev is not installed (make deps installs it)";
    }
    const ProcessResult result = PortsOnFakeMachine({});
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    // Aligned columns, "-" for what a port does not tell.
    const std::string product =
        "Future Technology Devices International, Ltd FT232 Serial (UART) IC";
    // A missing value is a "-" padded to the column's width plus a gap of two: size() - 1 + 2
    // blanks under the product, and nine under the 8 characters of the serial number. The last
    // column is not padded. The legacy port has no line.
    EXPECT_EQ(result.Out,
              "ttyUSB0  " + product +
                  "  A50285BI  /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0\n"
                  "ttyAMA0  -" +
                  std::string(product.size() - 1 + 2, ' ') + "-         -\n");
}

TEST(PortsCommandTest, json_gives_every_field_of_every_port) {
    if (!HaveUmockdev()) {
        GTEST_SKIP() << "umockdev is not installed (make deps installs it)";
    }
    const ProcessResult result = PortsOnFakeMachine({"--json"});
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    // Compared as text, not parsed, so the order of the keys and the compact form are fixed as
    // well. A value that the port does not tell is an empty string here, not "-" or null.
    EXPECT_EQ(result.Out,
              "[{\"name\":\"ttyUSB0\",\"usb\":true,"
              "\"vendor\":\"Future Technology Devices International, Ltd\","
              "\"model\":\"FT232 Serial (UART) IC\",\"serial\":\"A50285BI\","
              "\"stable_path\":\"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0\"},"
              "{\"name\":\"ttyAMA0\",\"usb\":false,\"vendor\":\"\",\"model\":\"\",\"serial\":\"\","
              "\"stable_path\":\"\"}]\n");
}

TEST(PortsCommandTest, a_machine_without_ports_is_told_so_beside_an_empty_list) {
    if (!HaveUmockdev()) {
        GTEST_SKIP() << "umockdev is not installed (make deps installs it)";
    }
    // Without --device the fake machine has no ports.
    const ProcessResult result =
        RunProcess({FindProgram("umockdev-run"), "--", OSTRA_CLI_PATH, "ports"});
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    EXPECT_EQ(result.Out, "");
    // The hint goes to the error stream, which keeps the output empty for a script that reads the
    // list; the exit code stays 0.
    EXPECT_EQ(result.Err,
              "No serial ports found. The port SIM is the built-in simulated programmer.\n");
}

TEST(PortsCommandTest, json_gives_an_empty_array_when_there_are_no_ports) {
    if (!HaveUmockdev()) {
        GTEST_SKIP() << "umockdev is not installed (make deps installs it)";
    }
    const ProcessResult result =
        RunProcess({FindProgram("umockdev-run"), "--", OSTRA_CLI_PATH, "ports", "--json"});
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    // A JSON reader needs a valid document even for no ports, so the list is an empty array and
    // the hint is left out.
    EXPECT_EQ(result.Out, "[]\n");
    EXPECT_EQ(result.Err, "");
}

}  // namespace
}  // namespace ostra::test
