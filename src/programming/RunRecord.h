#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ostra {

// One programming run as the run log keeps it: one line of JSON in runs.jsonl. A restore of an
// EEPROM backup is kept the same way, as a record of its own kind.
struct RunRecord {
    std::string Kind = "program";  // "program", or "restore_eeprom" for a restored backup
    std::string Start;             // UTC, ISO 8601, e.g. "2026-12-16T05:15:43.120Z"
    int64_t DurationMs = 0;
    std::string Program;  // "ostra" or "ostra-cli"
    std::string Port;
    std::string Chip;         // empty when the run did not get as far
    std::optional<int> Item;  // the catalog item, when the run programmed one
    std::string ItemName;
    std::string Firmware;                  // the file's path
    std::optional<uint64_t> FirmwareSize;  // nothing when the file could not be read
    std::string FirmwareSha256;
    std::string Version;  // the version text found in the file
    std::string FuseLo, FuseHi, FuseEx, Speed;
    std::string Outcome;          // "ok", "link_error" or "failure"
    std::optional<int32_t> Code;  // the link error's code
    std::string Message;          // the error's text
    // Where the board's EEPROM is kept: the backup the run saved before the erase, or the backup
    // it wrote instead (EepromFromBackup), or the one restored. Empty when there is none.
    std::string EepromBackup;
    bool EepromFromBackup = false;  // the EEPROM written came from EepromBackup, not the board
    bool Erased = false;            // the chip erase was begun
    // With EepromFromBackup: where the EEPROM the board held is kept, when it held data that
    // EepromBackup lacks; empty otherwise.
    std::string EepromReplaced;
    std::string RunId;  // empty in records older than run ids
    // The catalog file of the item, for the command that repeats the run.
    std::string Catalog;
    // For an item with a serial layout: the board's number as people read it, and whether the
    // board held it already (kept) or was given it (written). Empty when the run did not get
    // as far, or the item has no layout.
    std::string Serial;
    bool SerialKept = false;
    // The series the item's layout counts in; empty for an item without one, and in older
    // records.
    std::string Series;
    // The station that ran it (its --station name, else the host name); empty in older records.
    std::string Station;
};

// The record as one line of JSON, without the line end.
std::string FormatRunRecord(const RunRecord& record);
// Nothing for a line that is not a record (a torn write, another program's text).
std::optional<RunRecord> ParseRunRecord(std::string_view line);

// Appends the record as one line with one write, and has it on disk when this returns; creates
// the folder. Throws std::runtime_error with the reason.
void AppendRunRecord(const std::filesystem::path& file, const RunRecord& record);

// runs.jsonl in the user's state folder (platform/UserFolders.h).
std::filesystem::path DefaultRunRecordFile();
// The same as help texts name it, e.g. "$XDG_STATE_HOME/ostra/runs.jsonl".
std::string DefaultRunRecordFileText();

// A new run's id: its start as UTC and 64 random bits, e.g. "20261216T051543.120Z-9f3c…".
std::string NewRunId(std::chrono::system_clock::time_point start);

// A time as UTC ISO 8601 with milliseconds, e.g. "2026-12-16T05:15:43.120Z".
std::string IsoUtcText(std::chrono::system_clock::time_point when);

}  // namespace ostra
