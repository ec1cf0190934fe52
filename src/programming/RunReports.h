#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "programming/RunRecord.h"

namespace ostra {

// What a quality engineer asks of the recorded runs, computed over plain rows: the local run
// log gives them today, a shared store can give the same rows. Only "program" runs count;
// restores of EEPROM backups are no programming.

enum class YieldGrouping { kAll, kDay, kStation, kItem };

struct YieldQuery {
    YieldGrouping By = YieldGrouping::kAll;
    // Only boards (and runs) whose first run started at or after this moment.
    std::optional<std::time_t> Since;
};

// One group's figures. A board is one serial number of one series; it belongs to the group of
// its first run, and counts as programmed only when that first run passed, whatever came later.
// Items without a serial layout have no boards to tell apart: their rows count runs instead.
struct YieldRow {
    std::string Group;  // a local day "2026-12-16", a station, an item, or "all"
    bool CountsRuns = false;
    uint64_t Boards = 0;  // boards, or runs where CountsRuns
    uint64_t Programmed = 0;
    uint64_t Failed = 0;  // Boards - Programmed
    // Runs of items with a serial layout that stopped before the board's number was known: no
    // board can be named for them, so they are in no row's figures, only counted here.
    uint64_t Unnumbered = 0;
    double Yield() const {
        return Boards == 0 ? 0.0 : static_cast<double>(Programmed) / static_cast<double>(Boards);
    }
};

struct YieldReport {
    std::vector<YieldRow> Rows;  // by group, the boards' row before the runs' row
    // Records whose start is no time: they cannot be put in order, and are left out.
    std::size_t LeftOut = 0;
};

// Days are the machine's local days (the TZ environment variable where set).
YieldReport ComputeYield(const std::vector<RunRecord>& runs, const YieldQuery& query);

// Every run of the board with this serial number, oldest first. The number matches as written,
// or as the same decimal number with other leading zeros, or as a MAC address in either case.
std::vector<RunRecord> RunsOfSerial(const std::vector<RunRecord>& runs, const std::string& serial);
// Every run that wrote the image with this SHA-256 (hex, either case), oldest first.
std::vector<RunRecord> RunsOfImage(const std::vector<RunRecord>& runs, const std::string& sha256);

// Whether a record's serial number is the one asked for (see RunsOfSerial).
bool SameSerial(const std::string& recorded, const std::string& asked);

// A record's start, "2026-12-16T05:15:43.120Z", as seconds since the epoch; nothing when it is
// not such a time with every part in its range.
std::optional<std::time_t> RecordStartSeconds(const std::string& start);

}  // namespace ostra
