#include "programmer/IntelHexParser.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "programmer/IntelHexRecords.h"
#include "programmer/ProgError.h"

namespace ostra {

namespace {

constexpr std::array<int8_t, 256> kDigitValue = [] {
    std::array<int8_t, 256> table{};
    table.fill(-1);
    for (int i = 0; i < 10; ++i) {
        table['0' + i] = static_cast<int8_t>(i);
    }
    for (int i = 0; i < 6; ++i) {
        table['A' + i] = static_cast<int8_t>(10 + i);
        table['a' + i] = static_cast<int8_t>(10 + i);
    }
    return table;
}();

// Walks the text record by record. A field is one byte as two hexadecimal digits, blanks and
// line breaks before it allowed, so a record broken over lines still reads.
class HexCursor {
  public:
    explicit HexCursor(std::string_view text) : text_(text) {}

    // Moves past the next ":"; false when no record follows.
    bool NextRecord() {
        const std::size_t colon = text_.find(':', position_);
        if (colon == std::string_view::npos) {
            return false;
        }
        // Lines are counted only as far as the parse has come, so no pass of its own is needed.
        line_ +=
            static_cast<int>(std::count(text_.begin() + static_cast<std::ptrdiff_t>(counted_),
                                        text_.begin() + static_cast<std::ptrdiff_t>(colon), '\n'));
        counted_ = colon;
        position_ = colon + 1;
        return true;
    }

    [[noreturn]] void Raise(int32_t code, std::string reason) const {
        HexRecordError error;
        error.Code = code;
        error.Line = line_;
        error.Reason = std::move(reason);
        throw error;
    }

    uint8_t Byte() {
        while (position_ < text_.size() && IsBlank(text_[position_])) {
            ++position_;
        }
        if (text_.size() - position_ < 2) {
            Raise(kBadChecksum, "record cut short");
        }
        const int high = kDigitValue[static_cast<uint8_t>(text_[position_])];
        const int low = kDigitValue[static_cast<uint8_t>(text_[position_ + 1])];
        if (high < 0 || low < 0) {
            Raise(kBadChecksum, "not a hexadecimal number");
        }
        position_ += 2;
        return static_cast<uint8_t>(high * 16 + low);
    }

  private:
    static bool IsBlank(char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    }

    std::string_view text_;
    std::size_t position_ = 0;
    std::size_t counted_ = 0;
    int line_ = 1;
};

std::string Hex(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
    return text;
}

}  // namespace

std::string DescribeHexError(const std::string& fileName, const HexRecordError& error) {
    return fileName + " line " + std::to_string(error.Line) + ": " + error.Reason;
}

int32_t ParseIntelHex(std::string_view text, uint8_t* destination, int32_t capacity,
                      uint8_t* covered) {
    const uint64_t limit = capacity > 0 ? static_cast<uint64_t>(capacity) : 0;
    std::fill_n(destination, limit, uint8_t{0xFF});
    if (covered != nullptr) {
        std::fill_n(covered, limit, uint8_t{0});
    }

    // Wide enough for a linear base plus an offset plus a record's length: nothing wraps.
    uint64_t base = 0;
    uint64_t highest = 0;
    HexCursor in(text);
    while (in.NextRecord()) {
        const uint8_t count = in.Byte();
        const uint8_t offsetHigh = in.Byte();
        const uint8_t offsetLow = in.Byte();
        const uint8_t type = in.Byte();
        uint8_t sum = static_cast<uint8_t>(count + offsetHigh + offsetLow + type);

        if (type == hex::kDataRecord) {
            uint64_t address = base + offsetHigh * 256u + offsetLow;
            for (int i = 0; i < count; ++i) {
                const uint8_t value = in.Byte();
                if (address >= limit) {
                    in.Raise(kAddressOutOfRange, "data at address " + Hex(address) +
                                                     ", beyond the image of " + Hex(limit) +
                                                     " bytes");
                }
                if (covered != nullptr) {
                    covered[address] = 1;
                }
                destination[address++] = value;
                sum = static_cast<uint8_t>(sum + value);
            }
            if (count > 0) {
                highest = std::max(highest, address);
            }
        } else if (type == hex::kExtendedSegmentAddress || type == hex::kExtendedLinearAddress) {
            // The value is always two bytes, whatever the count says; the checksum catches a
            // count that disagrees.
            const uint8_t valueHigh = in.Byte();
            const uint8_t valueLow = in.Byte();
            sum = static_cast<uint8_t>(sum + valueHigh + valueLow);
            const uint64_t value = valueHigh * 256u + valueLow;
            base = type == hex::kExtendedSegmentAddress ? value << 4 : value << 16;
        } else {
            // End of file, start addresses and unknown types carry nothing to store; the next
            // search for ":" passes over the rest, and records after an end record still load.
            continue;
        }

        sum = static_cast<uint8_t>(sum + in.Byte());
        if (sum != 0) {
            in.Raise(kBadChecksum, "bad checksum");
        }
    }
    return static_cast<int32_t>(highest);
}

}  // namespace ostra
