/*
 * Turns run records into yield figures and into lists of the runs of one board or one firmware
 * image. Both paths go through InOrder, which keeps the program runs with a readable start and
 * sorts them oldest first; ComputeYield depends on that order, since the first run it meets of a
 * board decides that board's result. Text keys built from the records decide which runs belong to
 * the same board or the same item. Nothing is kept between calls.
 */
#include "programming/RunReports.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <ctime>
#include <map>
#include <set>
#include <string_view>
#include <utility>

#include "platform/LocalTime.h"

namespace ostra {

namespace {

// Accepts only text that is digits from start to end and fits 64 bits. "0042" gives 42, while
// "42a", "-1", an empty text or an overflowing number gives nothing, and callers then compare the
// text itself.
std::optional<uint64_t> DecimalNumber(std::string_view text) {
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// The cast to unsigned char is needed because toupper is undefined for negative values, which a
// plain char holds for bytes above 127 where char is signed.
std::string Upper(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

// One board however its number was written: an ascii layout's digits with any leading zeros,
// a MAC address in either case.
std::string BoardKey(const RunRecord& run) {
    // Series "A" with serial "0042" and series "A" with "42" both give "A\n42", while the same
    // number in series "B" stays another board.
    const std::optional<uint64_t> number = DecimalNumber(run.Serial);
    return run.Series + '\n' + (number ? std::to_string(*number) : Upper(run.Serial));
}

// An item as its runs name it; runs of a bare firmware file go by the file's name.
std::string ItemGroup(const RunRecord& run) {
    if (!run.ItemName.empty()) {
        return run.ItemName;
    }
    if (run.Item) {
        return "item " + std::to_string(*run.Item);
    }
    // Both separators are searched, so a path recorded on Windows is cut correctly on any
    // platform. A path that is empty or ends in a separator leaves no name and becomes "-".
    const std::size_t slash = run.Firmware.find_last_of("/\\");
    const std::string name =
        slash == std::string::npos ? run.Firmware : run.Firmware.substr(slash + 1);
    return name.empty() ? "-" : name;
}

// Finer than ItemGroup: items of one name in two catalogs share a report row, yet whether each has
// a serial layout is decided separately.
std::string ItemKey(const RunRecord& run) {
    return run.Catalog + '\n' + (run.Item ? std::to_string(*run.Item) : "") + '\n' + ItemGroup(run);
}

std::string LocalDay(std::time_t seconds) {
    const std::tm local = LocalCalendarTime(seconds);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

// Points into the caller's vector of records, which must outlive it and stay unchanged meanwhile.
struct DatedRun {
    const RunRecord* Run = nullptr;
    std::time_t Seconds = 0;
};

std::string GroupOf(const DatedRun& dated, YieldGrouping by) {
    switch (by) {
        case YieldGrouping::kAll:
            return "all";
        case YieldGrouping::kDay:
            return LocalDay(dated.Seconds);
        case YieldGrouping::kStation:
            return dated.Run->Station.empty() ? "-" : dated.Run->Station;
        case YieldGrouping::kItem:
            return ItemGroup(*dated.Run);
    }
    return "all";
}

// The program runs in the order they started (records of one moment in the order given).
std::vector<DatedRun> InOrder(const std::vector<RunRecord>& runs, std::size_t& leftOut) {
    // leftOut is added to and not reset, so the caller starts it at zero. Only program runs with
    // an unreadable start are counted in it; records of another kind are skipped first.
    std::vector<DatedRun> dated;
    for (const RunRecord& run : runs) {
        if (run.Kind != "program") {
            continue;
        }
        if (const std::optional<std::time_t> seconds = RecordStartSeconds(run.Start)) {
            dated.push_back({&run, *seconds});
        } else {
            ++leftOut;
        }
    }
    // Well-formed starts of one shape sort as text, milliseconds included.
    std::stable_sort(dated.begin(), dated.end(), [](const DatedRun& a, const DatedRun& b) {
        return a.Run->Start < b.Run->Start;
    });
    return dated;
}

// Returns copies of the program runs that match, the dated ones oldest first. The asked text is
// passed through as an argument because a plain function pointer cannot carry captures.
std::vector<RunRecord> Matching(const std::vector<RunRecord>& runs,
                                bool (*matches)(const RunRecord&, const std::string&),
                                const std::string& asked) {
    std::size_t ignored = 0;
    std::vector<RunRecord> found;
    for (const DatedRun& dated : InOrder(runs, ignored)) {
        if (matches(*dated.Run, asked)) {
            found.push_back(*dated.Run);
        }
    }
    // Records with a start that is no time still belong to the answer, at its end.
    for (const RunRecord& run : runs) {
        if (run.Kind == "program" && !RecordStartSeconds(run.Start) && matches(run, asked)) {
            found.push_back(run);
        }
    }
    return found;
}

}  // namespace

YieldReport ComputeYield(const std::vector<RunRecord>& runs, const YieldQuery& query) {
    YieldReport report;
    const std::vector<DatedRun> dated = InOrder(runs, report.LeftOut);

    // An item has a layout when any run of it gave or read a number, or says so itself (older
    // records name no series).
    std::set<std::string> itemsWithLayout;
    // Goes over all dated runs, also those before the window, ahead of the counting. A run that
    // stopped before its number was known can thus be recognised by another run of the same item,
    // whether earlier or later.
    for (const DatedRun& run : dated) {
        if (!run.Run->Serial.empty() || !run.Run->Series.empty()) {
            itemsWithLayout.insert(ItemKey(*run.Run));
        }
    }

    // The flag is part of the key, so one group can have a row of boards and a row of runs. False
    // sorts before true, which puts the boards' row first.
    std::map<std::pair<std::string, bool>, YieldRow> rows;
    auto rowOf = [&rows, &query](const DatedRun& run, bool countsRuns) -> YieldRow& {
        const std::string group = GroupOf(run, query.By);
        YieldRow& row = rows[{group, countsRuns}];
        row.Group = group;
        row.CountsRuns = countsRuns;
        return row;
    };
    std::set<std::string> boardsSeen;
    for (const DatedRun& run : dated) {
        const bool inWindow = !query.Since || run.Seconds >= *query.Since;
        const bool passed = run.Run->Outcome == "ok";
        if (!run.Run->Serial.empty()) {
            // Only a board's first run counts, also when it lies before the window.
            if (boardsSeen.insert(BoardKey(*run.Run)).second && inWindow) {
                YieldRow& row = rowOf(run, false);
                ++row.Boards;
                ++(passed ? row.Programmed : row.Failed);
            }
        } else if (!inWindow) {
            continue;
        } else if (itemsWithLayout.count(ItemKey(*run.Run)) != 0) {
            // Creates the group's boards row if need be, so a row can show unnumbered runs with
            // zero boards.
            ++rowOf(run, false).Unnumbered;
        } else {
            YieldRow& row = rowOf(run, true);
            ++row.Boards;
            ++(passed ? row.Programmed : row.Failed);
        }
    }
    for (auto& [key, row] : rows) {
        report.Rows.push_back(std::move(row));
    }
    return report;
}

std::vector<RunRecord> RunsOfSerial(const std::vector<RunRecord>& runs, const std::string& serial) {
    return Matching(
        runs,
        [](const RunRecord& run, const std::string& asked) {
            return SameSerial(run.Serial, asked);
        },
        serial);
}

std::vector<RunRecord> RunsOfImage(const std::vector<RunRecord>& runs, const std::string& sha256) {
    return Matching(
        runs,
        [](const RunRecord& run, const std::string& asked) {
            // A record without a hash never matches, not even when the asked text is empty.
            return !run.FirmwareSha256.empty() && Upper(run.FirmwareSha256) == Upper(asked);
        },
        sha256);
}

// Tries the exact text first, then the numeric value, then the text without regard to case. "0042"
// matches "42" by value; a record without a serial matches nothing, not even an empty question.
bool SameSerial(const std::string& recorded, const std::string& asked) {
    if (recorded.empty()) {
        return false;
    }
    if (recorded == asked) {
        return true;
    }
    const std::optional<uint64_t> a = DecimalNumber(recorded), b = DecimalNumber(asked);
    if (a && b) {
        return *a == *b;
    }
    return Upper(recorded) == Upper(asked);
}

std::optional<std::time_t> RecordStartSeconds(const std::string& start) {
    static constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:dd.dddZ";
    if (start.size() != kShape.size()) {
        return std::nullopt;
    }
    // Each 'd' in the shape stands for a digit and any other character for itself. Once this
    // passes, the number parsing below cannot fail, and InOrder may sort the starts as text.
    for (std::size_t i = 0; i < kShape.size(); ++i) {
        const bool digit = start[i] >= '0' && start[i] <= '9';
        if (kShape[i] == 'd' ? !digit : start[i] != kShape[i]) {
            return std::nullopt;
        }
    }
    auto number = [&start](std::size_t at, std::size_t length) {
        int value = 0;
        std::from_chars(start.data() + at, start.data() + at + length, value);
        return value;
    };
    using namespace std::chrono;
    const year_month_day date{year{number(0, 4)}, month{static_cast<unsigned>(number(5, 2))},
                              day{static_cast<unsigned>(number(8, 2))}};
    const int hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
    // The calendar check refuses dates such as 2026-02-30. Second 60 is let through for leap
    // seconds and rolls over, so 23:59:60 becomes midnight of the next day.
    if (!date.ok() || hour > 23 || minute > 59 || second > 60) {
        return std::nullopt;
    }
    // Milliseconds are dropped: 05:15:43.120 adds 18000 + 900 + 43 = 18943 seconds to the day's
    // midnight in UTC.
    const sys_seconds moment = sys_days{date} + hours{hour} + minutes{minute} + seconds{second};
    return static_cast<std::time_t>(moment.time_since_epoch().count());
}

}  // namespace ostra
