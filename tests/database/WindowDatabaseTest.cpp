// The window on a machine whose settings file names the shared database: a series kept there is
// programmed through the station's ledger, a run of an item without serial numbers never waits
// for the database, and without a setting a database series is refused before any port opens.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "database/DatabaseFixture.h"
#include "database/SocketProxy.h"
#include "forms/FormsTestSupport.h"
#include "platform/HostName.h"

namespace ostra::test {
namespace {

using formstest::CatalogCopy;
using formstest::TestProgram;

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class WindowDatabaseTest : public DatabaseTest {
  protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        program.Environment.LedgerFile = program.State / "ledger.sqlite";
        program.Environment.SettingsFile = program.State / "ostra.conf";
    }

    // The demo's item 1 numbers its boards from 1000 at 0x10, in series "boards" of the database.
    void NumberItemOneInTheDatabase() {
        std::string text = ReadFileText(catalog.Path());
        const std::string section = "[ITEM_1]\n";
        text.insert(text.find(section) + section.size(),
                    "Serial_Counter=boards\nSerial_Store=database\nSerial_Address=0x10\n"
                    "Serial_Format=binary\nSerial_Size=4\nSerial_First=1000\nSerial_Last=9999\n");
        catalog.WriteCatalog(text);
    }
    void SetDatabase(const std::string& uri) {
        WriteFileText(program.Environment.SettingsFile,
                      "# the line's database\ndatabase=" + uri + "\n");
    }
    void ShowMain() { program.ShowMain(); }
    void BlankSerialBytes() {
        // The number and its check bytes.
        std::fill_n(program.Simulator()->Target().Eeprom().begin() + 0x10, 6, 0xFF);
    }

    // "Update Firmware" for item 1 on SIM; the dialog's log once the run has ended.
    std::vector<std::string> Update(const std::function<void()>& atEnd = {}) {
        return formstest::UpdateOnSim(program, 1, atEnd);
    }

    const CatalogCopy catalog{formstest::DemoFolder()};
    TestProgram program{catalog.Path()};
};

TEST_F(WindowDatabaseTest, a_database_series_takes_its_numbers_from_the_stations_lease) {
    NumberItemOneInTheDatabase();
    SetDatabase(Uri("station_a"));
    ShowMain();
    for (const char* written : {"serial number 1000 written", "serial number 1001 written"}) {
        BlankSerialBytes();  // the next blank board
        const std::vector<std::string> log = Update();
        EXPECT_TRUE(Contains(log, written)) << testing::PrintToString(log);
        EXPECT_EQ(log.back(), "done without any problem.");
    }
    EXPECT_EQ(Ask("SELECT string_agg(number || ':' || state, ',' ORDER BY number) FROM "
                  "ostra.numbers WHERE counter = 'boards'"),
              "1000:committed,1001:committed");
    // The lease is this station's, and both records reached the database with its name.
    EXPECT_EQ(Ask("SELECT string_agg(DISTINCT station || '/' || login, ',') FROM ostra.leases "
                  "WHERE counter = 'boards'"),
              ThisHostName() + "/station_a");
    EXPECT_EQ(Ask("SELECT string_agg(serial || ':' || outcome || ':' || station, ',' ORDER BY "
                  "serial) FROM ostra.runs"),
              "1000:ok:" + ThisHostName() + ",1001:ok:" + ThisHostName());
}

TEST_F(WindowDatabaseTest, without_a_setting_in_the_file_a_database_series_stops_before_the_port) {
    NumberItemOneInTheDatabase();
    // The window reads the machine's settings file alone: a user's environment names no database
    // for it.
    WriteFileText(program.Environment.SettingsFile, "# no database here\n");
    ASSERT_EQ(setenv("OSTRA_DATABASE", Uri("station_a").c_str(), 1), 0);
    ShowMain();
    const std::vector<uint8_t> flashBefore = program.Simulator()->Target().Flash();
    Update();
    unsetenv("OSTRA_DATABASE");
    ASSERT_EQ(program.Toolkit.Messages.size(), 1u);
    EXPECT_EQ(program.Toolkit.Messages[0].Kind, forms::MessageKind::kError);
    EXPECT_EQ(program.Toolkit.Messages[0].Text,
              "series boards lives in the database; this machine has no database setting");
    EXPECT_TRUE(program.Simulator()->Log().Events().empty());
    EXPECT_EQ(program.Simulator()->Target().Flash(), flashBefore);
    EXPECT_EQ(Ask("SELECT count(*) FROM ostra.series WHERE counter = 'boards'"), "0");
}

TEST_F(WindowDatabaseTest, a_run_without_serial_numbers_ends_while_the_database_hangs) {
    SocketProxy proxy(Cluster().Folder(), Cluster().Port());
    SetDatabase(proxy.Uri(database_, "station_a"));
    ShowMain();
    proxy.Hold();  // connections wait unanswered, as with a server that hangs
    bool heldAtEnd = false;
    const std::vector<std::string> log = Update([&] {
        heldAtEnd = Ask("SELECT count(*) FROM ostra.runs") == "0";
        proxy.Open();
    });
    EXPECT_EQ(log.back(), "done without any problem.") << testing::PrintToString(log);
    EXPECT_TRUE(heldAtEnd);
    // Nothing more is asked of the window: the record goes once the database answers.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Ask("SELECT count(*) FROM ostra.runs") == "0" &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(Ask("SELECT count(*) FROM ostra.runs"), "1");
    EXPECT_EQ(Ask("SELECT item || ':' || outcome || ':' || station || ':' || serial FROM "
                  "ostra.runs"),
              "1:ok:" + ThisHostName() + ":");
}

}  // namespace
}  // namespace ostra::test
