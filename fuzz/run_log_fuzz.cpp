// Any bytes as a run log: reading it from its end gives exactly the records that reading it
// line by line from its start gives, in the opposite order, with the same count of lines that
// are no record.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "programming/RunLogReader.h"

namespace {

const std::filesystem::path& ScratchFile() {
    static const std::filesystem::path path = [] {
        const std::filesystem::path shm = "/dev/shm";
        const auto folder =
            std::filesystem::is_directory(shm) ? shm : std::filesystem::temp_directory_path();
        return folder / ("ostra-run-log-fuzz-" + std::to_string(getpid()) + ".jsonl");
    }();
    return path;
}

struct Reading {
    std::vector<std::string> Lines;  // the records' lines, oldest first
    std::size_t Skipped = 0;
};

// The plain reading: each line in turn, a record glued to a torn line taken from the end.
Reading ForwardReading(std::string_view text) {
    Reading reading;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty()) {
            continue;
        }
        if (line.size() > ostra::RunLogReader::kMaxLineBytes) {
            ++reading.Skipped;
        } else if (ostra::ParseRunRecord(line)) {
            reading.Lines.emplace_back(line);
        } else {
            ++reading.Skipped;
            const std::size_t glued = line.rfind("{\"start\":");
            if (glued != std::string_view::npos && glued > 0 &&
                ostra::ParseRunRecord(line.substr(glued))) {
                reading.Lines.emplace_back(line.substr(glued));
            }
        }
    }
    return reading;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream out(ScratchFile(), std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    Reading backwards;
    ostra::RunLogReader reader(ScratchFile());
    while (std::optional<ostra::StoredRunRecord> stored = reader.Next()) {
        if (ostra::FormatRunRecord(stored->Record).empty()) {
            std::abort();
        }
        backwards.Lines.push_back(stored->Line);
    }
    backwards.Skipped = reader.Skipped();
    std::reverse(backwards.Lines.begin(), backwards.Lines.end());

    const Reading forwards = ForwardReading(text);
    if (backwards.Lines != forwards.Lines || backwards.Skipped != forwards.Skipped) {
        std::abort();
    }
    return 0;
}
