// ostra-cli with an item that keeps a serial number: each blank board gets the next one, the
// record and history name it, and a backup of such a run goes back only through its item.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "platform/HostName.h"
#include "support/SerialCatalog.h"
#include "support/TestSupport.h"

namespace ostra::test {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

// gtest builds a new fixture for each test, so every test starts with its own folder, catalog and
// ledger, and the first number handed out is 1000 again. Tests may therefore name exact numbers
// without caring what ran before.
class SerialCliTest : public ::testing::Test {
  protected:
    // The members are initialised before this body runs, so the catalog path is ready. The store
    // must be this machine's own name: a series kept on another host is refused, and no run in the
    // other tests would succeed.
    SerialCliTest() { WriteCatalog(ThisHostName()); }

    // Item 1 numbers its boards 1000 to 1009 of series "boards", kept on store.
    void WriteCatalog(const std::string& store) {
        WriteSerialCatalog(catalog, {.Store = store, .Last = 1009});
    }

    // Each call is a process of its own but gets the same user folders, which is how a later
    // history or report call finds the runs of earlier program calls without being given the
    // ledger.
    ProcessResult Cli(std::vector<std::string> args) {
        args.insert(args.begin(), OSTRA_CLI_PATH);
        return RunProcess(args, folders.Environment);
    }

    // One update of a blank board (each ostra-cli process has a simulator of its own).
    ProcessResult Program(std::vector<std::string> more = {}) {
        // The extra arguments come after the fixed ones and do not replace them: a further --port
        // adds a second port beside SIM.
        std::vector<std::string> args = {"program",        "--port",   "SIM",
                                         "--item",         "1",        "--catalog",
                                         catalog.string(), "--ledger", ledger.string()};
        args.insert(args.end(), more.begin(), more.end());
        return Cli(args);
    }

    // Needs a run before it: with no record printed, at(0) throws and the test fails there instead
    // of reading past the end.
    nlohmann::json LastRecord() {
        const ProcessResult history = Cli({"history", "--last", "1", "--json"});
        EXPECT_EQ(history.ExitCode, 0) << history.Err;
        return nlohmann::json::parse(OutputLines(history.Out).at(0));
    }

    // Must stay the first member, since the ones below take their paths from it and members are
    // initialised in the order of declaration.
    TempDir dir;
    UserFolderSetup folders = UserFoldersIn(dir.path());
    std::filesystem::path catalog = dir / "ostra.INI";
    std::filesystem::path ledger = dir / "ledger.sqlite";
};

TEST_F(SerialCliTest, each_blank_board_gets_the_next_number_and_history_finds_its_runs) {
    const ProcessResult first = Program();
    ASSERT_EQ(first.ExitCode, 0) << first.Out << first.Err;
    EXPECT_THAT(OutputLines(first.Out), Contains("serial number 1000 written"));
    const nlohmann::json record = LastRecord();
    EXPECT_EQ(record["serial"], "1000");
    EXPECT_EQ(record["serial_kept"], false);
    EXPECT_FALSE(record["run_id"].get<std::string>().empty());
    EXPECT_EQ(record["catalog"], catalog.string());

    // With --json the output is one JSON object a line, and the run's result is in the last of
    // them.
    const ProcessResult second = Program({"--json"});
    ASSERT_EQ(second.ExitCode, 0) << second.Out << second.Err;
    const nlohmann::json end = nlohmann::json::parse(OutputLines(second.Out).back());
    EXPECT_EQ(end["event"], "end");
    EXPECT_EQ(end["serial"], "1001");
    EXPECT_EQ(end["serial_kept"], false);
    // A second run of the same item on the same port still gets an id of its own.
    EXPECT_NE(LastRecord()["run_id"], record["run_id"]);

    // In plain text the answer is a heading line and one line for each run found, so two lines
    // mean that exactly one run had number 1000.
    const ProcessResult one = Cli({"history", "--serial", "1000"});
    ASSERT_EQ(one.ExitCode, 0) << one.Err;
    const std::vector<std::string> lines = OutputLines(one.Out);
    ASSERT_EQ(lines.size(), 2u) << one.Out;
    EXPECT_THAT(lines[0], HasSubstr("SERIAL"));
    EXPECT_THAT(lines[1], HasSubstr("1000 written"));
    // 1005 lies within the series' 1000 to 1009 but only 1000 and 1001 have been given out. With
    // --json there is no heading either, so nothing found means no output at all.
    const ProcessResult none = Cli({"history", "--serial", "1005", "--json"});
    EXPECT_TRUE(OutputLines(none.Out).empty()) << none.Out;
}

TEST_F(SerialCliTest, a_series_of_another_machine_is_refused_before_the_port_opens) {
    // Replaces the catalog that the constructor wrote; only the store differs.
    WriteCatalog("elsewhere.example");
    const ProcessResult run = Program();
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Err, "series boards lives on elsewhere.example\n");
    EXPECT_EQ(run.Out, "");  // not even the chip query's port opened
    // The refusal also comes before the ledger file is created, so a refused run leaves none
    // behind.
    EXPECT_FALSE(std::filesystem::exists(ledger));
}

TEST_F(SerialCliTest, a_new_number_on_purpose_is_for_one_port) {
    // Together with the SIM that Program always passes, this makes two ports.
    const ProcessResult run = Program({"--port", "SIM-2", "--new-serial"});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_THAT(run.Err, HasSubstr("--new-serial is for one board: give one --port"));
}

TEST_F(SerialCliTest, the_backup_of_a_numbered_board_goes_back_only_through_its_item) {
    ASSERT_EQ(Program().ExitCode, 0);
    // The path comes from the record of the run just made, so that run has to succeed first.
    const std::string backup = LastRecord()["eeprom_backup"];
    // The message has to give the whole command, with the item, the catalog and the backup filled
    // in, so that it can be used as it stands.
    const std::string text =
        "this backup holds serial 1000 of series boards: put it back with "
        "`program --item 1 --catalog " +
        catalog.string() + " --eeprom-from " + backup + "`";
    // Here the ledger of the first run is at hand to tell whose backup this is.
    const ProcessResult restore =
        Cli({"restore-eeprom", "--port", "SIM", backup, "--ledger", ledger.string()});
    EXPECT_EQ(restore.ExitCode, 1);
    EXPECT_THAT(restore.Err, HasSubstr(text));
    // Where the ledger cannot be read, the run log still knows the backup.
    const ProcessResult unread =
        Cli({"program", "--port", "SIM", "--firmware", (dir / "Firmware" / "board.hex").string(),
             "--eeprom-from", backup, "--ledger", (dir / "none" / "x.sqlite").string()});
    EXPECT_EQ(unread.ExitCode, 1);
    EXPECT_THAT(unread.Err, HasSubstr(text));
    // Through its item it goes onto a blank board: the run that saved it left none written.
    // (Here the first run succeeded: the number is on that board, and this one is refused.)
    const ProcessResult item = Program({"--eeprom-from", backup});
    // SIM is a blank board again in this process, so putting the backup on it would give two
    // boards the number 1000.
    EXPECT_EQ(item.ExitCode, 1);
    EXPECT_THAT(item.Err, HasSubstr("serial 1000 was written to a board at "));
}

TEST_F(SerialCliTest, two_processes_of_four_ports_each_never_hand_out_a_number_twice) {
    std::vector<std::string> args = {"program",       "--item",         "1",
                                     "--catalog",     catalog.string(), "--ledger",
                                     ledger.string(), "--quiet"};
    for (const char* port : {"SIM-1", "SIM-2", "SIM-3", "SIM-4"}) {
        args.insert(args.end(), {"--port", port});
    }
    // Each thread writes only its own element and both are joined before the results are read, so
    // no lock is needed. Cli takes its arguments by value, so the shared list is only read.
    ProcessResult results[2];
    {
        std::thread first([&] { results[0] = Cli(args); });
        std::thread second([&] { results[1] = Cli(args); });
        first.join();
        second.join();
    }
    for (const ProcessResult& result : results) {
        ASSERT_EQ(result.ExitCode, 0) << result.Out << result.Err;
    }
    // A set drops repeats: two processes with four ports each make eight runs, and a number handed
    // out twice would leave fewer than eight entries.
    std::set<std::string> serials;
    const ProcessResult history = Cli({"history", "--json"});
    for (const std::string& line : OutputLines(history.Out)) {
        serials.insert(nlohmann::json::parse(line)["serial"].get<std::string>());
    }
    EXPECT_EQ(serials.size(), 8u);
    // Eight different numbers from 1000 to 1007 fill that range exactly, so none was skipped
    // either. The set orders them as text, which agrees with their numeric order because all have
    // four digits.
    EXPECT_EQ(*serials.begin(), "1000");
    EXPECT_EQ(*serials.rbegin(), "1007");
}

TEST_F(SerialCliTest, installed_prints_the_boards_number) {
    // The simulated board is new in this process, so it has no number to show; asking for it must
    // still end with exit code 0.
    const ProcessResult installed =
        Cli({"installed", "--port", "SIM", "--item", "1", "--catalog", catalog.string()});
    ASSERT_EQ(installed.ExitCode, 0) << installed.Err;
    EXPECT_THAT(OutputLines(installed.Out), Contains("serial: none (blank)"));
}

TEST_F(SerialCliTest, reports_count_each_numbered_board_once_and_find_its_run_in_log_and_ledger) {
    // Two processes, so two blank boards, which get 1000 and 1001.
    for (int board = 0; board < 2; ++board) {
        const ProcessResult run = Program({"--station", "line-1"});
        ASSERT_EQ(run.ExitCode, 0) << run.Out << run.Err;
    }
    EXPECT_EQ(LastRecord()["series"], "boards");
    const ProcessResult yield = Cli({"report", "yield", "--by", "station", "--json"});
    ASSERT_EQ(yield.ExitCode, 0) << yield.Err;
    // Both sides are parsed before they are compared, so spacing and the order of the keys do not
    // matter.
    EXPECT_EQ(
        nlohmann::json::parse(yield.Out),
        nlohmann::json::parse(R"([{"group":"line-1","unit":"boards","boards":2,)"
                              R"("programmed":2,"failed":0,"yield":1.0,"unnumbered_runs":0}])"));
    // The ledger knows the same run: it is listed once.
    const ProcessResult serial =
        Cli({"report", "serial", "1001", "--ledger", ledger.string(), "--json"});
    ASSERT_EQ(serial.ExitCode, 0) << serial.Err;
    const nlohmann::json runs = nlohmann::json::parse(serial.Out);
    ASSERT_EQ(runs.size(), 1u) << serial.Out;
    EXPECT_EQ(runs[0]["serial"], "1001");
    EXPECT_EQ(runs[0]["series"], "boards");
    EXPECT_EQ(runs[0]["station"], "line-1");
    EXPECT_EQ(runs[0]["outcome"], "ok");
    EXPECT_EQ(runs[0]["port"], "SIM");
    // A SHA-256 digest has 256 bits, which is 64 hexadecimal digits of 4 bits each.
    EXPECT_EQ(runs[0]["firmware_sha256"].get<std::string>().size(), 64u);
}

}  // namespace
}  // namespace ostra::test
