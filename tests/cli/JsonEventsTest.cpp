/*
 * Checks the stream of JSON events that the command line tool writes: one object per line, closed
 * by an end event. The fixture owns a string stream, a clock value and the emitter joined to both;
 * a test calls the emitter, then Events() parses the stream back for comparison. Since time stands
 * still until a test moves it, the thinning of progress reports can be checked to the exact
 * position.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include <nlohmann/json.hpp>

#include "cli/JsonEvents.h"

namespace ostra::cli {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// An emitter on a clock that moves only when the test moves it.
class JsonEventsTest : public ::testing::Test {
  protected:
    std::vector<json> Events() {
        std::vector<json> events;
        std::istringstream lines(out.str());
        for (std::string line; std::getline(lines, line);) {
            events.push_back(json::parse(line));
        }
        return events;
    }

    std::ostringstream out;
    // Declared ahead of the emitter because members are built in this order and the emitter is
    // handed a lambda that reads now through this.
    std::chrono::steady_clock::time_point now{};
    JsonEvents events{out, [this] { return now; }};
};

TEST_F(JsonEventsTest, log_chip_and_end_are_one_object_per_line_with_text_escaped) {
    events.Log("opening serial port \"x\"\\\n\t");
    events.Chip("ATmega644P");
    events.End(JsonEnd::Success(), 0, {{"chip", "ATmega644P"}, {"size", 40000}});

    const std::vector<json> all = Events();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0], json({{"event", "log"}, {"line", "opening serial port \"x\"\\\n\t"}}));
    EXPECT_EQ(all[1], json({{"event", "chip"}, {"name", "ATmega644P"}}));
    EXPECT_EQ(all[2], json({{"event", "end"},
                            {"ok", true},
                            {"code", nullptr},
                            {"message", ""},
                            {"exit", 0},
                            {"chip", "ATmega644P"},
                            {"size", 40000}}));
    // Parsed objects compare equal whatever the order of their keys, so the order is checked on
    // the raw text; rfind with start 0 is a prefix test.
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);) {
        EXPECT_EQ(line.rfind("{\"event\":", 0), 0u) << "the event's kind comes first: " << line;
    }
}

TEST_F(JsonEventsTest, a_link_error_ends_with_its_code_and_text_and_nothing_follows_the_end) {
    events.End(JsonEnd::LinkError(EProgError{4, 0}), 1);
    events.Log("late");
    events.Progress(0, 10, kFlashReadRunning);

    const std::vector<json> all = Events();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]["ok"], false);
    EXPECT_EQ(all[0]["code"], 4);
    EXPECT_EQ(all[0]["message"], "Programmer not connected.");
    EXPECT_EQ(all[0]["exit"], 1);
    EXPECT_TRUE(events.Ended());
}

TEST_F(JsonEventsTest, text_that_is_not_utf8_still_gives_valid_json) {
    events.Log(std::string("port \xff\xfe name"));
    const std::vector<json> all = Events();
    ASSERT_EQ(all.size(), 1u);
    // The two stray bytes are replaced one by one, which gives U+FFFD twice, written here as EF BF
    // BD.
    EXPECT_EQ(all[0]["line"], "port \xEF\xBF\xBD\xEF\xBF\xBD name");
}

TEST_F(JsonEventsTest, progress_is_thinned_to_ten_a_second_but_every_phase_change_gets_through) {
    // 64 EEPROM blocks reported 10 ms apart: 640 ms of reports.
    for (int32_t position = 0; position < 2048; position += 32) {
        events.Progress(position, 2048, kEepromReadRunning);
        now += 10ms;
    }
    events.Progress(1, 1, kEepromReadEnded);
    events.Progress(0, 2048, kEepromProgramRunning);

    const std::vector<json> all = Events();
    std::vector<int> positions;
    for (const json& event : all) {
        positions.push_back(event["position"]);
    }
    // Ten blocks of 32 bytes pass in 100 ms, so reports come through at 0, 320 and so on up to
    // 1920, at 600 ms. The last block, 2016 at 630 ms, is dropped. The ended report and the new
    // phase both come at 640 ms and pass without the wait.
    EXPECT_THAT(positions, ::testing::ElementsAre(0, 320, 640, 960, 1280, 1600, 1920, 1, 0));
    // 320 of 2048 is 15.6 percent, and the fraction is cut off, not rounded.
    EXPECT_EQ(all[1], json({{"event", "progress"},
                            {"phase", "eeprom_read"},
                            {"position", 320},
                            {"total", 2048},
                            {"percent", 15},
                            {"ended", false}}));
    EXPECT_EQ(all[7]["phase"], "eeprom_read");
    EXPECT_EQ(all[7]["percent"], 100);
    EXPECT_EQ(all[7]["ended"], true);
    EXPECT_EQ(all[8]["phase"], "eeprom_program");
}

TEST_F(JsonEventsTest, the_hook_reports_through_the_emitter_and_does_not_stop_without_ctrl_c) {
    ProgressHook hook = events.Hook();
    // UserData has to go back in as the first argument, as it leads the plain callback to its
    // emitter. A false result lets the run go on.
    EXPECT_FALSE(hook.Callback(hook.UserData, 64, 128, kFlashProgramRunning));
    const std::vector<json> all = Events();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]["phase"], "flash_program");
    EXPECT_EQ(all[0]["percent"], 50);
}

}  // namespace
}  // namespace ostra::cli
