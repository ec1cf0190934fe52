/*
 * Searches the run log from the newest record back for an EEPROM backup that still waits to go
 * onto a board, and turns record times into clock times and local text. The search returns the
 * first hit, with its stop time worked out from the record's start and duration.
 */
#include "programming/UnrestoredBackup.h"

#include <cstdio>
#include <ctime>
#include <set>
#include <stdexcept>
#include <system_error>

#include "platform/LocalTime.h"
#include "platform/Utf8Path.h"
#include "programming/RunLogReader.h"

namespace ostra {

std::optional<UnrestoredBackup> FindUnrestoredBackup(const std::filesystem::path& recordFile,
                                                     const std::string& portName) {
    // Backups whose fate a newer record has settled. If the newest run put A back, an older failed
    // run that names A is skipped.
    std::set<std::string> decided;
    try {
        RunLogReader reader(recordFile);
        while (const std::optional<StoredRunRecord> stored = reader.Next()) {
            const RunRecord& record = stored->Record;
            if (record.EepromBackup.empty() || decided.count(record.EepromBackup) > 0) {
                continue;
            }
            if (record.Outcome == "ok" && record.EepromFromBackup) {
                decided.insert(record.EepromBackup);  // back on a board
                continue;
            }
            if (record.Outcome == "ok" || !record.Erased) {
                continue;  // says nothing of where the backup went
            }
            // Entered before the port and file tests, so a newer failure on another port also
            // settles the backup, and older records cannot offer it here.
            decided.insert(record.EepromBackup);
            const std::filesystem::path backup = PathFromUtf8(record.EepromBackup);
            std::error_code error;
            if (record.Port != portName || !std::filesystem::is_regular_file(backup, error)) {
                continue;
            }
            UnrestoredBackup found{backup, record, std::nullopt};
            if (const auto start = ParseIsoUtcText(record.Start)) {
                found.StoppedAt = *start + std::chrono::milliseconds(record.DurationMs);
            }
            return found;
        }
    } catch (const std::runtime_error&) {
        // A log that cannot be read has no answer; the run goes on without the offer.
    }
    return std::nullopt;
}

std::optional<std::chrono::system_clock::time_point> ParseIsoUtcText(const std::string& text) {
    using namespace std::chrono;
    int y = 0;
    unsigned mo = 0, d = 0;
    int h = 0, mi = 0, s = 0, ms = 0;
    char zone = 0;
    int used = 0;
    // %n does not count towards the eight conversions; comparing it with the length rejects text
    // after the Z.
    if (std::sscanf(text.c_str(), "%4d-%2u-%2uT%2d:%2d:%2d.%3d%c%n", &y, &mo, &d, &h, &mi, &s, &ms,
                    &zone, &used) != 8 ||
        zone != 'Z' || static_cast<std::size_t>(used) != text.size()) {
        return std::nullopt;
    }
    const year_month_day date{year{y}, month{mo}, day{d}};
    // Second 60 is let through for leap seconds and rolls over into the next minute.
    if (!date.ok() || h > 23 || mi > 59 || s > 60 || h < 0 || mi < 0 || s < 0 || ms < 0) {
        return std::nullopt;
    }
    return sys_days{date} + hours{h} + minutes{mi} + seconds{s} + milliseconds{ms};
}

std::string StoppedAtLocalText(const UnrestoredBackup& backup) {
    if (!backup.StoppedAt) {
        return backup.Record.Start;
    }
    // Drops the milliseconds, so 43.620 shows as 43.
    return LocalDateTimeText(std::chrono::system_clock::to_time_t(
        std::chrono::floor<std::chrono::seconds>(*backup.StoppedAt)));
}

}  // namespace ostra
