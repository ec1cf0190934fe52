/*
 * Walks a line-based log backwards, from the end of the file to its start, and yields the records
 * it can parse. Next asks PreviousLine for one line at a time; that reads a block when the last
 * one is used up, cuts it at line ends, and lets Gather join the pieces of a line that spans
 * blocks. The position lives in blockStart_ and blockLeft_, so each call goes on where the last
 * one stopped.
 */
#include "programming/RunLogReader.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace ostra {

namespace {

constexpr std::size_t kBlockBytes = 64 * 1024;

// Every record begins so (FormatRunRecord writes "start" first); inside a JSON string the quotes
// would be escaped, so this never occurs within a record.
constexpr std::string_view kRecordStart = "{\"start\":";

[[noreturn]] void Fail(const std::filesystem::path& file, const std::string& reason) {
    throw std::runtime_error("Cannot read " + file.string() + ": " + reason);
}

}  // namespace

RunLogReader::RunLogReader(const std::filesystem::path& file) : file_(file) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(file, error);
    // Tested before the error code, because status may set that for a missing file too. With
    // atStart_ set and both positions zero, the first Next returns nothing and never touches the
    // unopened stream.
    if (status.type() == std::filesystem::file_type::not_found) {
        atStart_ = true;
        return;
    }
    if (error) {
        Fail(file, error.message());
    }
    if (status.type() != std::filesystem::file_type::regular) {
        Fail(file, status.type() == std::filesystem::file_type::directory
                       ? "it is a folder, not a file"
                       : "it is not a regular file");
    }
    // Opening at the end makes tellg give the size. Binary mode keeps offsets equal to byte
    // counts, which the backward seeks rely on.
    in_.open(file, std::ios::binary | std::ios::ate);
    if (!in_) {
        Fail(file, "it cannot be opened");
    }
    const std::streamoff size = in_.tellg();
    if (size < 0) {
        Fail(file, "its size is unknown");
    }
    blockStart_ = static_cast<uint64_t>(size);
}

std::optional<StoredRunRecord> RunLogReader::Next() {
    while (std::optional<Line> line = PreviousLine()) {
        // A log that ends in a line end gives an empty last line: "A\nB\n" is read as "", "B",
        // "A". Empty lines are passed over without being counted.
        if (line->Text.empty() && !line->TooLong) {
            continue;
        }
        if (!line->TooLong) {
            if (std::optional<RunRecord> record = ParseRunRecord(line->Text)) {
                return StoredRunRecord{std::move(*record), std::move(line->Text)};
            }
            // A line torn before lines were closed on append took the next record in whole.
            const std::size_t glued = line->Text.rfind(kRecordStart);
            // Position 0 is left out because that is the whole line, which has just failed to
            // parse. The last record start is taken, so whatever stands before it is dropped.
            if (glued != std::string::npos && glued > 0) {
                const std::string_view tail = std::string_view(line->Text).substr(glued);
                if (std::optional<RunRecord> record = ParseRunRecord(tail)) {
                    // The torn front part counts as a skipped line although a record is returned.
                    ++skipped_;
                    return StoredRunRecord{std::move(*record), std::string(tail)};
                }
            }
        }
        ++skipped_;
    }
    return std::nullopt;
}

std::optional<RunLogReader::Line> RunLogReader::PreviousLine() {
    while (true) {
        if (blockLeft_ == 0) {
            // The first line of the file has no line end before it, so it is handed out here,
            // once, when no bytes are left.
            if (blockStart_ == 0) {
                if (atStart_) {
                    return std::nullopt;
                }
                atStart_ = true;
                return TakeLine();
            }
            const std::size_t count =
                static_cast<std::size_t>(std::min<uint64_t>(kBlockBytes, blockStart_));
            // Blocks are taken from the end: a file of 150000 bytes is read from offset 84464,
            // then 18928, then 0, the last block holding 18928 bytes.
            blockStart_ -= count;
            block_.resize(count);
            in_.seekg(static_cast<std::streamoff>(blockStart_));
            in_.read(block_.data(), static_cast<std::streamsize>(count));
            if (!in_ || in_.gcount() != static_cast<std::streamsize>(count)) {
                Fail(file_, "reading failed");
            }
            blockLeft_ = count;
        }
        const auto end = block_.begin() + static_cast<std::ptrdiff_t>(blockLeft_);
        const auto lineEnd = std::find(std::make_reverse_iterator(end), block_.rend(), '\n');
        // No line end in what is left: the line began in an earlier block, so this piece is kept
        // and the loop reads on.
        if (lineEnd == block_.rend()) {
            Gather(block_.data(), blockLeft_);
            blockLeft_ = 0;
            continue;
        }
        // The distance to rend is the line end's index plus one. For "A\nBC" with blockLeft_ 4 it
        // is 2, so at is 1, "BC" is gathered and blockLeft_ becomes 1. The line end itself belongs
        // to neither part.
        const std::size_t at = static_cast<std::size_t>(block_.rend() - lineEnd) - 1;
        Gather(block_.data() + at + 1, blockLeft_ - at - 1);
        blockLeft_ = at;
        return TakeLine();
    }
}

void RunLogReader::Gather(const char* bytes, std::size_t count) {
    if (lineTooLong_ || count == 0) {
        return;
    }
    // The held bytes are freed at once, and the flag makes Gather ignore the rest of this line
    // until TakeLine resets it. A line of exactly kMaxLineBytes is still kept.
    if (line_.size() + count > kMaxLineBytes) {
        lineTooLong_ = true;
        line_.clear();
        line_.shrink_to_fit();
        return;
    }
    line_.insert(0, bytes, count);
}

RunLogReader::Line RunLogReader::TakeLine() {
    Line line{std::move(line_), lineTooLong_};
    // A moved-from string has no promised content, so it is cleared before the next line is
    // gathered into it.
    line_.clear();
    lineTooLong_ = false;
    return line;
}

}  // namespace ostra
