// Yield, a board's runs and an image's runs, computed over a small journal worked out by hand.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/LocalTime.h"
#include "programming/RunReports.h"

namespace ostra::test {
namespace {

// Sets the time zone for the test and puts the old one back.
class ZoneForTest {
  public:
    explicit ZoneForTest(const char* zone) {
        if (const char* old = std::getenv("TZ")) {
            old_ = old;
        }
        Set(zone);
    }
    ~ZoneForTest() { Set(old_ ? old_->c_str() : nullptr); }
    ZoneForTest(const ZoneForTest&) = delete;
    ZoneForTest& operator=(const ZoneForTest&) = delete;

  private:
    static void Set(const char* zone) {
#ifdef _WIN32
        _putenv_s("TZ", zone ? zone : "");
        _tzset();
#else
        if (zone) {
            setenv("TZ", zone, 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
#endif
    }
    std::optional<std::string> old_;
};

RunRecord Run(const std::string& start, const std::string& station, int item,
              const std::string& itemName, const std::string& outcome,
              const std::string& serial = "", const std::string& series = "") {
    RunRecord run;
    run.Start = start;
    run.Station = station;
    run.Item = item;
    run.ItemName = itemName;
    run.Outcome = outcome;
    run.Serial = serial;
    run.Series = series;
    run.FirmwareSha256 = itemName == "Blink" ? std::string(64, 'b') : std::string(64, 'a');
    return run;
}

// The zone is ten hours east of UTC, without summer time: 14:00Z is local midnight.
constexpr const char* kZone = "XXX-10";

// Amp and Bolt keep serial numbers (series S and T), Blink keeps none.
std::vector<RunRecord> Journal() {
    std::vector<RunRecord> runs = {
        Run("2026-12-16T13:30:00.000Z", "A", 1, "Amp", "ok", "1", "S"),       // 16th, local
        Run("2026-12-16T14:30:00.000Z", "A", 1, "Amp", "failure", "2", "S"),  // 17th
        Run("2026-12-16T15:00:00.000Z", "B", 1, "Amp", "ok", "0002", "S"),    // board 2 again
        Run("2026-12-16T15:10:00.000Z", "B", 1, "Amp", "link_error", "3", "S"),
        Run("2026-12-16T15:20:00.000Z", "A", 1, "Amp", "ok", "3", "S"),  // passed at its second
        Run("2026-12-16T16:00:00.000Z", "A", 1, "Amp", "failure"),  // stopped before its number
        Run("2026-12-17T02:00:00.000Z", "B", 3, "Bolt", "failure", "1", "T"),  // another series' 1
        Run("2026-12-16T13:59:59.999Z", "A", 2, "Blink", "ok"),       // 23:59:59.999, the 16th
        Run("2026-12-16T14:00:00.000Z", "A", 2, "Blink", "failure"),  // midnight, the 17th
        Run("2026-12-17T03:00:00.000Z", "B", 2, "Blink", "ok"),
        // Out of order in the log: it started before board 1's run.
        Run("2026-12-16T13:00:00.000Z", "B", 1, "Amp", "ok", "4", "S"),
        Run("2026-12-32T13:00:00.000Z", "B", 1, "Amp", "ok", "6", "S"),  // no time: left out
    };
    RunRecord restore = Run("2026-12-16T12:00:00.000Z", "A", 1, "Amp", "failure", "5", "S");
    restore.Kind = "restore_eeprom";  // no programming run
    runs.push_back(restore);
    return runs;
}

struct Expected {
    std::string Group;
    bool CountsRuns;
    uint64_t Boards, Programmed, Failed, Unnumbered;
};

struct YieldCase {
    const char* Name;
    YieldGrouping By;
    const char* Since;  // local day, or none
    std::vector<Expected> Rows;
};

void PrintTo(const YieldCase& c, std::ostream* out) {
    *out << c.Name;
}

class YieldTest : public ::testing::TestWithParam<YieldCase> {};

TEST_P(YieldTest, figures_match_the_ones_worked_out_by_hand) {
    const ZoneForTest zone(kZone);
    const YieldCase& c = GetParam();
    YieldQuery query{c.By, std::nullopt};
    if (c.Since) {
        const std::string day = c.Since;
        query.Since = LocalDayStart(std::stoi(day.substr(0, 4)), std::stoi(day.substr(5, 2)),
                                    std::stoi(day.substr(8, 2)));
        ASSERT_TRUE(query.Since);
    }
    const YieldReport report = ComputeYield(Journal(), query);
    EXPECT_EQ(report.LeftOut, 1u);
    ASSERT_EQ(report.Rows.size(), c.Rows.size());
    for (std::size_t i = 0; i < c.Rows.size(); ++i) {
        const YieldRow& row = report.Rows[i];
        const Expected& want = c.Rows[i];
        SCOPED_TRACE(want.Group + (want.CountsRuns ? " runs" : " boards"));
        EXPECT_EQ(row.Group, want.Group);
        EXPECT_EQ(row.CountsRuns, want.CountsRuns);
        EXPECT_EQ(row.Boards, want.Boards);
        EXPECT_EQ(row.Programmed, want.Programmed);
        EXPECT_EQ(row.Failed, want.Failed);
        EXPECT_EQ(row.Unnumbered, want.Unnumbered);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Journal, YieldTest,
    ::testing::Values(
        // Boards 1 and 4 passed at once; 2, 3 and T-1 failed at their first run, whatever came
        // later; Blink counts its three runs.
        YieldCase{"all",
                  YieldGrouping::kAll,
                  nullptr,
                  {{"all", false, 5, 2, 3, 1}, {"all", true, 3, 2, 1, 0}}},
        // Midnight falls at 14:00Z: a run at 13:59:59.999Z is still the 16th.
        YieldCase{"by_day",
                  YieldGrouping::kDay,
                  nullptr,
                  {{"2026-12-16", false, 2, 2, 0, 0},
                   {"2026-12-16", true, 1, 1, 0, 0},
                   {"2026-12-17", false, 3, 0, 3, 1},
                   {"2026-12-17", true, 2, 1, 1, 0}}},
        // A board belongs to the station of its first run: board 3 to B, where it failed.
        YieldCase{"by_station",
                  YieldGrouping::kStation,
                  nullptr,
                  {{"A", false, 2, 1, 1, 1},
                   {"A", true, 2, 1, 1, 0},
                   {"B", false, 3, 1, 2, 0},
                   {"B", true, 1, 1, 0, 0}}},
        YieldCase{
            "by_item",
            YieldGrouping::kItem,
            nullptr,
            {{"Amp", false, 4, 2, 2, 1}, {"Blink", true, 3, 2, 1, 0}, {"Bolt", false, 1, 0, 1, 0}}},
        // Board 1's first run lies before the day: it is not counted again by its later runs,
        // nor is board 2's second run a first.
        YieldCase{"since",
                  YieldGrouping::kAll,
                  "2026-12-17",
                  {{"all", false, 3, 0, 3, 1}, {"all", true, 2, 1, 1, 0}}}),
    [](const ::testing::TestParamInfo<YieldCase>& info) { return std::string(info.param.Name); });

TEST(RunReportsTest, a_board_is_one_serial_number_however_its_digits_were_padded) {
    const std::vector<RunRecord> runs = RunsOfSerial(Journal(), "002");
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].Start, "2026-12-16T14:30:00.000Z");
    EXPECT_EQ(runs[1].Serial, "0002");
    EXPECT_TRUE(SameSerial("02:1A:BC:00:00:01", "02:1a:bc:00:00:01"));
    EXPECT_FALSE(SameSerial("12", "120"));
    EXPECT_FALSE(SameSerial("", ""));
}

TEST(RunReportsTest, an_image_is_found_by_its_digest_in_either_case_oldest_run_first) {
    const std::vector<RunRecord> runs = RunsOfImage(Journal(), std::string(64, 'B'));
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].Start, "2026-12-16T13:59:59.999Z");
    EXPECT_EQ(runs[2].Station, "B");
    EXPECT_TRUE(RunsOfImage(Journal(), std::string(64, 'c')).empty());
}

TEST(RunReportsTest, record_starts_are_read_as_utc_and_impossible_ones_refused) {
    EXPECT_EQ(RecordStartSeconds("2026-12-16T05:15:43.120Z"), std::time_t{1797398143});
    for (const char* bad : {"2026-02-29T00:00:00.000Z", "2026-12-16T24:00:00.000Z",
                            "2026-12-16 05:15:43.120Z", "2026-12-16T05:15:43Z", ""}) {
        EXPECT_FALSE(RecordStartSeconds(bad)) << bad;
    }
}

TEST(RunReportsTest,
     a_local_day_starts_at_the_zones_midnight_and_days_the_calendar_lacks_are_none) {
    const ZoneForTest zone(kZone);
    EXPECT_EQ(LocalDayStart(2026, 12, 17),
              std::time_t{1797398143 - (5 * 3600 + 15 * 60 + 43) - 10 * 3600 + 24 * 3600});
    EXPECT_FALSE(LocalDayStart(2026, 2, 30));
    EXPECT_FALSE(LocalDayStart(2026, 13, 1));
}

}  // namespace
}  // namespace ostra::test
