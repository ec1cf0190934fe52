/*
 * Converts run records to and from single JSON lines, appends them to the log, and makes the time
 * texts and run ids that go with them. FormatRunRecord and ParseRunRecord must agree on the field
 * names. Writing is strict about layout, since the log reader depends on it, while reading fills
 * absent fields with defaults so that lines with fewer fields still load.
 */
#include "programming/RunRecord.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>
#include <stdexcept>
#include <type_traits>

#include "platform/AppendFile.h"
#include "platform/UserFolders.h"

namespace ostra {

namespace {

using Json = nlohmann::ordered_json;

// A default-made Json is null, which Integer reads back as nothing, so an unset number survives
// the round trip.
Json OrNull(const std::optional<int>& value) {
    return value ? Json(*value) : Json();
}

Json OrNull(const std::optional<uint64_t>& value) {
    return value ? Json(*value) : Json();
}

// An integer field; nothing when it is absent or null. A number beyond the type is held at its
// nearest end, so that it shows as out of range instead of wrapping round to a likely value.
// Anything but a number makes the line no record.
template <typename T>
std::optional<T> Integer(const Json& object, const char* name) {
    const auto it = object.find(name);
    if (it == object.end() || it->is_null()) {
        return std::nullopt;
    }
    using Limits = std::numeric_limits<T>;
    // This test has to come first: is_number_integer is true for unsigned values as well, and
    // get<int64_t> would turn one above the int64_t range negative. An item of 3000000000 is held
    // at 2147483647.
    if (it->is_number_unsigned()) {
        const uint64_t value = it->get<uint64_t>();
        return value > static_cast<uint64_t>(Limits::max()) ? Limits::max() : static_cast<T>(value);
    }
    if (it->is_number_integer()) {
        const int64_t value = it->get<int64_t>();
        // A negative number for an unsigned field becomes 0, so a firmware_size of -5 reads as 0.
        if constexpr (std::is_unsigned_v<T>) {
            return value < 0 ? T{0} : static_cast<T>(value);
        } else {
            return static_cast<T>(std::clamp<int64_t>(value, Limits::min(), Limits::max()));
        }
    }
    // Integers too long for 64 bits arrive here as well, since the parser stores them as floating
    // point. The ends are compared before the cast, because casting a double that the type cannot
    // hold is undefined. Between them the fraction is cut off: 2.9 gives 2.
    if (it->is_number_float()) {
        const double value = it->get<double>();
        if (value <= static_cast<double>(Limits::min())) {
            return Limits::min();
        }
        if (value >= static_cast<double>(Limits::max())) {
            return Limits::max();
        }
        return static_cast<T>(value);
    }
    // ParseRunRecord catches this and reports the line as no record.
    throw std::invalid_argument(std::string(name) + " is no number");
}

}  // namespace

std::string FormatRunRecord(const RunRecord& r) {
    // The ordered JSON type keeps the fields in the order written here. "start" must stay first,
    // because RunLogReader finds a record glued to a torn line by that beginning.
    const Json record = {
        {"start", r.Start},
        {"duration_ms", r.DurationMs},
        {"program", r.Program},
        {"port", r.Port},
        {"chip", r.Chip},
        {"item", OrNull(r.Item)},
        {"item_name", r.ItemName},
        {"firmware", r.Firmware},
        {"firmware_size", OrNull(r.FirmwareSize)},
        {"firmware_sha256", r.FirmwareSha256},
        {"version_text", r.Version},
        {"fuse_lo", r.FuseLo},
        {"fuse_hi", r.FuseHi},
        {"fuse_ex", r.FuseEx},
        {"speed", r.Speed},
        {"outcome", r.Outcome},
        {"code", OrNull(r.Code)},
        {"message", r.Message},
        {"eeprom_backup", r.EepromBackup},
        {"eeprom_from_backup", r.EepromFromBackup},
        {"erased", r.Erased},
        {"eeprom_replaced", r.EepromReplaced},
        {"kind", r.Kind},
        {"run_id", r.RunId},
        {"catalog", r.Catalog},
        {"serial", r.Serial},
        {"serial_kept", r.SerialKept},
        {"series", r.Series},
        {"station", r.Station},
    };
    // Indent -1 keeps the record on one line, and line ends inside texts are escaped, so one line
    // is one record. Bytes that are not valid UTF-8, as a file name may hold, are replaced; the
    // default handler would throw and lose the record.
    return record.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<RunRecord> ParseRunRecord(std::string_view line) {
    // With exceptions off, broken JSON gives a discarded value, which is no object and so ends at
    // the next test.
    const Json object = Json::parse(line, nullptr, false);
    if (!object.is_object()) {
        return std::nullopt;
    }
    try {
        RunRecord r;
        // value() uses its default only when the field is absent; a field of the wrong type, null
        // included, throws and makes the whole line no record. The start, duration and outcome
        // have no default and must be there.
        r.Kind = object.value("kind", "program");
        r.Start = object.at("start").get<std::string>();
        const std::optional<int64_t> duration = Integer<int64_t>(object, "duration_ms");
        if (!duration) {
            return std::nullopt;
        }
        r.DurationMs = *duration;
        r.Program = object.value("program", "");
        r.Port = object.value("port", "");
        r.Chip = object.value("chip", "");
        r.Item = Integer<int>(object, "item");
        r.ItemName = object.value("item_name", "");
        r.Firmware = object.value("firmware", "");
        r.FirmwareSize = Integer<uint64_t>(object, "firmware_size");
        r.FirmwareSha256 = object.value("firmware_sha256", "");
        r.Version = object.value("version_text", "");
        r.FuseLo = object.value("fuse_lo", "");
        r.FuseHi = object.value("fuse_hi", "");
        r.FuseEx = object.value("fuse_ex", "");
        r.Speed = object.value("speed", "");
        r.Outcome = object.at("outcome").get<std::string>();
        r.Code = Integer<int32_t>(object, "code");
        r.Message = object.value("message", "");
        r.EepromBackup = object.value("eeprom_backup", "");
        r.EepromFromBackup = object.value("eeprom_from_backup", false);
        // Older records saved a backup only just before the erase.
        r.Erased = object.value("erased", !r.EepromBackup.empty());
        r.EepromReplaced = object.value("eeprom_replaced", "");
        r.RunId = object.value("run_id", "");
        r.Catalog = object.value("catalog", "");
        r.Serial = object.value("serial", "");
        r.SerialKept = object.value("serial_kept", false);
        r.Series = object.value("series", "");
        r.Station = object.value("station", "");
        return r;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void AppendRunRecord(const std::filesystem::path& file, const RunRecord& record) {
    // Folders that already exist are no error. A failure throws, which RunJournal::AfterRun turns
    // into a message.
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    if (error) {
        throw std::runtime_error("Cannot create " + file.parent_path().string() + ": " +
                                 error.message());
    }
    // The line end goes out in the same write as the record, since the reader splits the log at
    // line ends.
    AppendDurably(file, FormatRunRecord(record) + "\n");
}

std::filesystem::path DefaultRunRecordFile() {
    return FolderOrTemporary(UserStateFolder()) / "runs.jsonl";
}

// The file name must stay the same as in DefaultRunRecordFile, or the text would name another file
// than the one written.
std::string DefaultRunRecordFileText() {
    return (std::filesystem::path(UserStateFolderText()) / "runs.jsonl").string();
}

std::string NewRunId(std::chrono::system_clock::time_point start) {
    std::string compact;
    for (const char c : IsoUtcText(start)) {
        // Dropping the two dashes and two colons shortens the 24 characters of the time to 20;
        // with the dash and 16 hexadecimal digits, an id has 37.
        if (c != '-' && c != ':') {
            compact += c;
        }
    }
    // Two runs may start in the same millisecond, on two machines or in two processes.
    std::random_device random;
    // Two draws of eight digits each, padded with zeros by %08x, plus the closing null.
    char bits[17];
    std::snprintf(bits, sizeof bits, "%08x%08x", static_cast<unsigned>(random()),
                  static_cast<unsigned>(random()));
    return compact + "-" + bits;
}

std::string IsoUtcText(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    // floor rounds towards the past, where a plain cast rounds towards zero. One millisecond
    // before the epoch thus falls on the previous day at 23:59:59.999 and never gives a negative
    // time of day.
    const auto milliseconds = floor<std::chrono::milliseconds>(when);
    const auto day = floor<days>(milliseconds);
    const year_month_day date{day};
    const hh_mm_ss<std::chrono::milliseconds> time{milliseconds - day};
    char text[32];
    // Every part is padded to a fixed width, so for years of four digits the texts sort in time
    // order.
    std::snprintf(
        text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
        static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
        static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
        static_cast<int>(time.seconds().count()), static_cast<int>(time.subseconds().count()));
    return text;
}

}  // namespace ostra
