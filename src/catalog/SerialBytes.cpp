// How a serial number lies in the EEPROM, and how it reads back.
#include <algorithm>
#include <cstdio>

#include "catalog/SerialLayout.h"

namespace ostra::catalog {

namespace {

// The highest 48-bit address, used to reject larger ones.
constexpr uint64_t kMacMask = (uint64_t{1} << kMacBits) - 1;

// The whole 48-bit address a MAC number stands for; none when it is beyond the prefix's bits.
std::optional<uint64_t> WholeMac(const SerialLayout& layout, uint64_t number) {
    // Numbers from kForeignMac up carry a whole address as their distance from it, and the
    // layout's prefix plays no part.
    if (number >= kForeignMac) {
        return number - kForeignMac <= kMacMask ? std::optional(number - kForeignMac)
                                                : std::nullopt;
    }
    const unsigned below = kMacBits - layout.MacPrefixBits;
    // Bits above the free part would run into the prefix. With a 24-bit prefix, 0x1000000 leaves 1
    // here and is refused.
    if (number >> below != 0) {
        return std::nullopt;
    }
    // With the 24-bit prefix 0x001122, number 0x334455 gives 0x001122334455.
    return layout.MacPrefix << below | number;
}

// The number's own bytes as the layout stores them, none when the format cannot hold it.
std::optional<std::vector<uint8_t>> NumberBytes(const SerialLayout& layout, uint64_t number) {
    std::vector<uint8_t> bytes(layout.Size);
    switch (layout.Format) {
        case SerialFormat::kBinary:
        case SerialFormat::kBinaryBe:
            // Takes the lowest byte first: 0x1234 in two bytes becomes 34 12, which the big-endian
            // format then reverses to 12 34.
            for (uint8_t& byte : bytes) {
                byte = static_cast<uint8_t>(number);
                number >>= 8;
            }
            // Whatever is left did not fit: 0x12345 in two bytes leaves 1.
            if (number != 0) {
                return std::nullopt;
            }
            if (layout.Format == SerialFormat::kBinaryBe) {
                std::reverse(bytes.begin(), bytes.end());
            }
            return bytes;
        case SerialFormat::kAscii:
            // Digits are filled in from the right and padded with zeros, so 42 in four bytes is
            // "0042", while 12345 leaves 1 over and is refused.
            for (auto byte = bytes.rbegin(); byte != bytes.rend(); ++byte) {
                *byte = static_cast<uint8_t>('0' + number % 10);
                number /= 10;
            }
            if (number != 0) {
                return std::nullopt;
            }
            return bytes;
        case SerialFormat::kMac: {
            std::optional<uint64_t> whole = WholeMac(layout, number);
            // An address is stored whole, prefix included, so the layout must provide exactly six
            // bytes.
            if (!whole || bytes.size() != kMacBits / 8) {
                return std::nullopt;
            }
            for (auto byte = bytes.rbegin(); byte != bytes.rend(); ++byte) {
                *byte = static_cast<uint8_t>(*whole);
                *whole >>= 8;
            }
            return bytes;
        }
    }
    return std::nullopt;
}

// The number the layout's bytes stand for; none for ascii bytes that are not all digits.
std::optional<uint64_t> NumberOf(const SerialLayout& layout, const uint8_t* bytes) {
    uint64_t number = 0;
    switch (layout.Format) {
        case SerialFormat::kBinary:
            // Runs from the last byte to the first, because the lowest byte is stored first.
            for (uint32_t i = layout.Size; i-- > 0;) {
                number = number << 8 | bytes[i];
            }
            return number;
        case SerialFormat::kBinaryBe:
            for (uint32_t i = 0; i < layout.Size; ++i) {
                number = number << 8 | bytes[i];
            }
            return number;
        case SerialFormat::kAscii:
            for (uint32_t i = 0; i < layout.Size; ++i) {
                if (bytes[i] < '0' || bytes[i] > '9') {
                    return std::nullopt;
                }
                number = number * 10 + (bytes[i] - '0');
            }
            return number;
        case SerialFormat::kMac: {
            for (uint32_t i = 0; i < layout.Size; ++i) {
                number = number << 8 | bytes[i];
            }
            const unsigned below = kMacBits - layout.MacPrefixBits;
            // The reverse of WholeMac: an address under the layout's prefix is cut down to its own
            // number, and one under another prefix keeps all its bits, moved up by kForeignMac.
            if (number >> below == layout.MacPrefix) {
                return number & ((uint64_t{1} << below) - 1);
            }
            return kForeignMac + number;
        }
    }
    return std::nullopt;
}

}  // namespace

// Works on the lowest bit first and does not invert the result, so empty data gives 0xFFFF.
// Writing and reading both use it, so a change here makes serials already stored with a check read
// as damaged.
uint16_t SerialCrc16(const uint8_t* data, std::size_t size) {
    uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1) != 0 ? static_cast<uint16_t>((crc >> 1) ^ 0x8408)
                                 : static_cast<uint16_t>(crc >> 1);
        }
    }
    return crc;
}

// Returns the bytes as they are to be stored, check included, and throws std::invalid_argument
// when the number does not fit.
std::vector<uint8_t> EncodeSerial(const SerialLayout& layout, uint64_t number) {
    std::optional<std::vector<uint8_t>> bytes = NumberBytes(layout, number);
    if (!bytes) {
        throw std::invalid_argument("serial " + SerialText(layout, number) +
                                    " does not fit the layout of series " + layout.Counter);
    }
    if (layout.Check == SerialCheck::kCrc16) {
        const uint16_t crc = SerialCrc16(bytes->data(), bytes->size());
        // The check covers only the number's bytes and goes low byte first, 0x1234 as 34 12, which
        // is how ReadSerial puts it together.
        bytes->push_back(static_cast<uint8_t>(crc));
        bytes->push_back(static_cast<uint8_t>(crc >> 8));
    }
    return *bytes;
}

SerialReading ReadSerial(const SerialLayout& layout, const uint8_t* eeprom, std::size_t size) {
    // Added in 64 bits so that a high address cannot wrap around and pass the test.
    const uint64_t end = uint64_t{layout.Address} + layout.StoredSize();
    if (end > size) {
        return {SerialReading::Kind::kDamaged, 0};
    }
    const uint8_t* stored = eeprom + layout.Address;
    // Erased EEPROM cells read as 0xFF. This has to come before decoding, as two such bytes would
    // otherwise be the number 65535 in a binary layout.
    if (std::all_of(stored, stored + layout.StoredSize(), [](uint8_t b) { return b == 0xFF; })) {
        return {SerialReading::Kind::kBlank, 0};
    }
    const std::optional<uint64_t> number = NumberOf(layout, stored);
    // Stays first in the conditions below, so that an absent number is never dereferenced.
    bool valid = number.has_value();
    // With a check, a matching one is enough: a number outside First to Last still counts as
    // valid.
    if (layout.Check == SerialCheck::kCrc16) {
        const uint16_t crc =
            static_cast<uint16_t>(stored[layout.Size] | stored[layout.Size + 1] << 8);
        valid = valid && crc == SerialCrc16(stored, layout.Size);
    } else {
        // Without a check only the range tells a number from leftover bytes.
        valid = valid && *number >= layout.First && *number <= layout.Last;
    }
    if (!valid) {
        return {SerialReading::Kind::kDamaged, 0};
    }
    return {SerialReading::Kind::kValid, *number};
}

// A number that WholeMac refuses is written in decimal, which lets EncodeSerial name it in its
// error message.
std::string SerialText(const SerialLayout& layout, uint64_t number) {
    if (layout.Format != SerialFormat::kMac) {
        return std::to_string(number);
    }
    const std::optional<uint64_t> whole = WholeMac(layout, number);
    if (!whole) {
        return std::to_string(number);
    }
    std::string text;
    // Six pairs from the highest byte down: 0x001122334455 becomes "00:11:22:33:44:55".
    for (int shift = 40; shift >= 0; shift -= 8) {
        char pair[4];
        std::snprintf(pair, sizeof pair, "%02X", static_cast<unsigned>(*whole >> shift & 0xFF));
        text += (shift == 40 ? "" : ":") + std::string(pair);
    }
    return text;
}

}  // namespace ostra::catalog
