/*
 * Turns the outcomes of several boards' runs into printed lines and JSON summary fields, with
 * helpers for timing a run and for naming files after a port. The callers fill one BoardResult per
 * board, and both outputs follow the order of that list. Successes are counted in one place, so
 * the text and the JSON agree on the number.
 */
#include "cli/PortResults.h"

#include <algorithm>
#include <cstdio>

namespace ostra::cli {

namespace {

std::string SecondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", seconds);
    return text;
}

std::string ResultLine(const BoardResult& result) {
    // The chip is left out when it is not known, as after a failure before it was identified:
    // "COM3: failed after 2.0 s: " and the message.
    std::string line = result.Port + ": " + (result.Chip.empty() ? "" : result.Chip + ": ");
    if (result.Ok) {
        return line + "programmed in " + SecondsText(result.Seconds);
    }
    line += "failed after " + SecondsText(result.Seconds) + ": " + result.Message;
    if (!result.Backup.empty()) {
        line += "; eeprom backup kept in " + result.Backup;
    }
    return line;
}

std::size_t Programmed(const std::vector<BoardResult>& results) {
    return static_cast<std::size_t>(
        std::count_if(results.begin(), results.end(), [](const BoardResult& r) { return r.Ok; }));
}

}  // namespace

double SecondsSince(std::chrono::steady_clock::time_point start) {
    // The steady clock does not jump when the system time is set, so the difference stays a true
    // duration.
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string SafePortName(const std::string& port) {
    std::string safe;
    for (const char c : port) {
        // Plain ranges instead of isalnum keep the result independent of the locale and avoid
        // passing it a negative char.
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '-' || c == '_';
        safe.push_back(kept ? c : '_');
    }
    // Leading underscores go, which is how "/dev/ttyUSB0" loses the one its slash became. An empty
    // name, or one with nothing but replaced characters, becomes "port".
    const std::size_t first = safe.find_first_not_of('_');
    return first == std::string::npos ? "port" : safe.substr(first);
}

void PrintResults(const std::vector<BoardResult>& results, std::ostream& out, std::ostream& errors,
                  bool quiet) {
    for (const BoardResult& result : results) {
        if (!quiet) {
            out << ResultLine(result) << '\n';
        } else if (!result.Ok) {
            errors << ResultLine(result) << '\n';
        }
    }
    if (!quiet) {
        out << Programmed(results) << " of " << results.size() << " boards programmed" << std::endl;
    }
}

JsonFields SummaryFields(const std::vector<BoardResult>& results, int exitCode) {
    // Made an array from the start, so that a list without results still gives [] and not null.
    JsonFields ports = JsonFields::array();
    for (const BoardResult& result : results) {
        ports.push_back({{"port", result.Port},
                         {"ok", result.Ok},
                         {"chip", result.Chip},
                         {"seconds", result.Seconds}});
    }
    return {{"programmed", Programmed(results)},
            {"boards", results.size()},
            {"exit", exitCode},
            {"ports", ports}};
}

}  // namespace ostra::cli
