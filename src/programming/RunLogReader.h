#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "programming/RunRecord.h"

namespace ostra {

// A record as the run log holds it: parsed, and its line as stored (without the line end).
struct StoredRunRecord {
    RunRecord Record;
    std::string Line;
};

// Reads the run log from its end, newest record first, one block of the file and one line at a
// time: the latest runs cost the same on a log of any length, and a caller that has what it
// needs simply stops asking.
//
//     RunLogReader reader(DefaultRunRecordFile());
//     while (std::optional<StoredRunRecord> stored = reader.Next()) { ... }
//
// Lines that are no record (one torn by a full disk or a crash, another program's text, a line
// longer than any record) are skipped and counted. A record that a torn line took in at its
// start is still read.
class RunLogReader {
  public:
    // A missing file reads as empty. Throws std::runtime_error when the file cannot be read or
    // is not a regular file (a FIFO would block, a folder has no lines).
    explicit RunLogReader(const std::filesystem::path& file);

    // The next older record; nothing once the start of the file is reached. Throws
    // std::runtime_error when reading fails.
    std::optional<StoredRunRecord> Next();
    // The lines passed so far that were no record.
    std::size_t Skipped() const { return skipped_; }

    // No record comes near this; longer lines are skipped without being held.
    static constexpr std::size_t kMaxLineBytes = 256 * 1024;

  private:
    struct Line {
        std::string Text;
        bool TooLong = false;
    };
    std::optional<Line> PreviousLine();
    // Puts bytes that come before the line's part gathered so far in front of it.
    void Gather(const char* bytes, std::size_t count);
    Line TakeLine();

    std::filesystem::path file_;
    std::ifstream in_;
    std::string block_;          // the block of the file read last
    std::size_t blockLeft_ = 0;  // how much of it, from its start, is not yet taken into lines
    uint64_t blockStart_ = 0;    // where it starts in the file
    std::string line_;           // the line being gathered, backwards
    bool lineTooLong_ = false;
    bool atStart_ = false;  // the first line of the file has been handed out
    std::size_t skipped_ = 0;
};

}  // namespace ostra
