/*
 * Checks the --json output of the commands: one JSON object per line on stdout, closed by a single
 * end event that carries the result. Cli runs the tool, Events splits and parses its output, and
 * EndOf picks out the last event and compares its exit field with the process's exit code. The
 * tests then look at the fields of that event or at the events before it. The last test and part
 * of the one on fuses read plain text instead.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/SimProcess.h"
#include "support/TestSupport.h"

namespace ostra::test {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;

class JsonCliTest : public ::testing::Test {
  protected:
    ProcessResult Cli(std::vector<std::string> args) {
        args.insert(args.begin(), OSTRA_CLI_PATH);
        // Backups and run records land in the temporary folder, not in the user's own.
        return RunProcess(args, {{"XDG_DATA_HOME", (dir / "data").string()},
                                 {"XDG_STATE_HOME", (dir / "state").string()}});
    }

    // Every line of stdout as JSON; fails the test on a line that is not.
    static std::vector<json> Events(const std::string& out) {
        std::vector<json> events;
        std::size_t start = 0;
        for (std::size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
            const std::string line = out.substr(start, end - start);
            // With exceptions turned off, a bad line yields a discarded value, which is no object,
            // so the check below reports the line itself.
            json event = json::parse(line, nullptr, false);
            EXPECT_TRUE(event.is_object()) << "not a JSON object: " << line;
            events.push_back(event);
        }
        // start stands just after the last line break, which is the end of the text only if
        // nothing follows that break.
        EXPECT_EQ(start, out.size()) << "output does not end with a whole line";
        return events;
    }

    // The stream's one end event, last, whose exit is the process's exit code.
    static json EndOf(const std::vector<json>& events, int exitCode) {
        const auto ends = std::count_if(events.begin(), events.end(), [](const json& e) {
            // An event without this key counts as "" and not as an error.
            return e.value("event", "") == "end";
        });
        EXPECT_EQ(ends, 1);
        // The test for empty comes first because back() on an empty vector is undefined.
        if (events.empty() || events.back().value("event", "") != "end") {
            // ADD_FAILURE and not an ASSERT, which GoogleTest allows only in functions returning
            // void.
            ADD_FAILURE() << "the stream does not finish with its end event";
            return json::object();
        }
        EXPECT_EQ(events.back()["exit"], exitCode);
        return events.back();
    }

    std::string Firmware(std::size_t size) {
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i) {
            // The pattern repeats every 251 bytes (byte 36 is 252 % 251 = 1), a length that does
            // not divide a power of two, so neighbouring 256-byte blocks differ.
            bytes[i] = static_cast<char>(i * 7 % 251);
        }
        WriteFileText(dir / "fw.bin", bytes);
        return (dir / "fw.bin").string();
    }

    TempDir dir;
};

TEST_F(JsonCliTest, every_command_gives_json_lines_with_one_end_event_and_keeps_its_exit_code) {
    const std::string firmware = Firmware(5000);
    const struct {
        std::vector<std::string> Args;
        int ExitCode;
        bool Ok;
        // Null for a success and also for a failure without an error number, such as a missing
        // file; the missing port gives 6.
        json Code;
    } cases[] = {
        {{"check", "--port", "SIM"}, 0, true, nullptr},
        {{"check", "--port", (dir / "no-such-port").string()}, 1, false, 6},
        {{"chip", "--port", "SIM:ATmega8"}, 0, true, nullptr},
        {{"fuses", "--port", "SIM"}, 0, true, nullptr},
        {{"fuses", "--port", (dir / "no-such-port").string()}, 1, false, 6},
        {{"read", "--port", "SIM", "--eeprom", (dir / "e.bin").string()}, 0, true, nullptr},
        {{"restore-eeprom", "--port", "SIM", (dir / "no-backup.hex").string()}, 1, false, nullptr},
        {{"program", "--port", "SIM", "--firmware", firmware}, 0, true, nullptr},
        {{"program", "--port", "SIM", "--firmware", (dir / "none.hex").string()},
         1,
         false,
         nullptr},
        {{"program", "--port", (dir / "no-such-port").string(), "--firmware", firmware},
         1,
         false,
         6},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.Args;
        args.push_back("--json");
        const ProcessResult result = Cli(args);
        // Every row has at least three arguments, the third being the port, so this index holds.
        SCOPED_TRACE(args[0] + " " + args[2]);
        EXPECT_EQ(result.ExitCode, c.ExitCode) << result.Err;
        const json end = EndOf(Events(result.Out), c.ExitCode);
        EXPECT_EQ(end["ok"], c.Ok);
        EXPECT_EQ(end["code"], c.Code);
        // The message is empty exactly when the command succeeded.
        EXPECT_EQ(end["message"] == "", c.Ok) << end;
    }
}

TEST_F(JsonCliTest, program_streams_the_runs_log_chip_and_progress_and_ends_with_its_results) {
    const ProcessResult result =
        Cli({"program", "--port", "SIM", "--firmware", Firmware(20000), "--json"});
    ASSERT_EQ(result.ExitCode, 0) << result.Err;
    const std::vector<json> events = Events(result.Out);
    std::vector<std::string> log;
    std::vector<std::string> phases;
    std::string chip;
    for (const json& event : events) {
        if (event["event"] == "log") {
            log.push_back(event["line"]);
        } else if (event["event"] == "chip") {
            chip = event["name"];
        } else if (event["event"] == "progress") {
            // Repeated reports of one phase are folded into one entry. A phase that came back
            // after another would be entered twice and break the expected order below.
            if (phases.empty() || phases.back() != event["phase"]) {
                phases.push_back(event["phase"]);
            }
            EXPECT_GE(event["percent"], 0);
            EXPECT_LE(event["percent"], 100);
        }
    }
    EXPECT_EQ(chip, "ATmega644P");
    // Stops the test here, as front() and back() need at least one line.
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "opening serial port SIM");
    EXPECT_EQ(log.back(), "done without any problem.");
    // The EEPROM is read before anything is programmed, and the end event names the backup file.
    EXPECT_THAT(phases, ::testing::ElementsAre("eeprom_read", "eeprom_program", "flash_program"));
    const json end = EndOf(events, 0);
    EXPECT_EQ(end["chip"], "ATmega644P");
    EXPECT_THAT(end["eeprom_backup"].get<std::string>(), HasSubstr("eeprom-backups/ATmega644P-"));
    EXPECT_EQ(result.Err, "");
}

TEST_F(JsonCliTest, a_failed_item_preparation_still_ends_the_stream) {
    const ProcessResult result = Cli({"program", "--port", "SIM", "--item", "42", "--catalog",
                                      TestDataPath("catalog/worked-example/ostra.INI"), "--json"});
    // The run fails while looking up the item, yet stdout must still close with an end event that
    // gives the reason.
    EXPECT_EQ(result.ExitCode, 1);
    const json end = EndOf(Events(result.Out), 1);
    EXPECT_EQ(end["message"], "no item 42");
}

TEST_F(JsonCliTest, fuses_shows_what_the_chip_table_gives_the_chip_and_none_for_the_rest) {
    const ProcessResult mega8 = Cli({"fuses", "--port", "SIM:ATmega8", "--json"});
    ASSERT_EQ(mega8.ExitCode, 0) << mega8.Err;
    const json end = EndOf(Events(mega8.Out), 0);
    EXPECT_EQ(end["chip"], "ATmega8");
    EXPECT_EQ(end["low"], "0x62");
    EXPECT_EQ(end["high"], "0xD9");
    // A byte the chip does not have is null in JSON, where the text form below prints "none".
    EXPECT_TRUE(end["extended"].is_null());
    EXPECT_EQ(end["lock"], "0xFF");
    EXPECT_EQ(end["signature"], json({"0x1E", "0x93", "0x07"}));
    // Calibration is a list, since its length depends on the chip.
    EXPECT_EQ(end["calibration"].size(), 4u);

    const ProcessResult text = Cli({"fuses", "--port", "SIM:AT90S2313"});
    // A chip without readable fuses is no failure: the exit code stays 0 and the signature is
    // still shown.
    ASSERT_EQ(text.ExitCode, 0) << text.Err;
    EXPECT_EQ(text.Out,
              "chip           AT90S2313\n"
              "low fuse       none\n"
              "high fuse      none\n"
              "extended fuse  none\n"
              "lock bits      none\n"
              "signature      1E 91 01\n"
              "calibration    none\n");
}

TEST_F(JsonCliTest, the_programs_print_their_version) {
    for (const char* program : {OSTRA_CLI_PATH, OSTRA_SIM_PATH}) {
        const ProcessResult result = RunProcess({program, "--version"});
        EXPECT_EQ(result.ExitCode, 0) << program;
        // The pattern has to fit the entire output, so nothing but this one line may be printed.
        EXPECT_THAT(result.Out, ::testing::MatchesRegex("[0-9]+\\.[0-9]+\\.[0-9]+ B[0-9]+\n"))
            << program;
    }
}

}  // namespace
}  // namespace ostra::test
