#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "catalog/CatalogReader.h"

namespace ostra::catalog {

// How an item's boards keep their serial number in the EEPROM: the Serial_ keys of its
// section. Numbers are counted from First to Last of the series named Counter; for a MAC
// address they count the bits below the prefix.
enum class SerialFormat {
    kBinary,    // little-endian, Size bytes (1 to 6)
    kBinaryBe,  // big-endian, Size bytes (1 to 6)
    kAscii,     // decimal digits, zero-padded to Size digits
    kMac,       // 6 bytes, the prefix first
};

enum class SerialCheck {
    kCrc16,  // CRC-16/MCRF4XX of the number's bytes, low byte first right after them
    kNone,
};

struct SerialLayout {
    std::string Counter;  // the series' name
    std::string Store;    // where the series lives: a machine's host name, or kDatabaseStore
    uint32_t Address = 0;
    SerialFormat Format = SerialFormat::kBinary;
    uint32_t Size = 0;  // the number's bytes (ascii: digits; mac: 6)
    uint64_t First = 0;
    uint64_t Last = 0;
    // Mac_Prefix's bits, first bit highest, and how many (24, 28 or 36); none for other formats.
    uint64_t MacPrefix = 0;
    unsigned MacPrefixBits = 0;
    SerialCheck Check = SerialCheck::kCrc16;

    // The layout's bytes in the EEPROM: the number and its check.
    uint32_t StoredSize() const { return Size + (Check == SerialCheck::kCrc16 ? 2u : 0u); }
    // The series lives in the shared database, not in one machine's ledger.
    bool InDatabase() const;
};

// Serial_Store's value for a series kept in the shared database (any case in the catalog).
inline constexpr const char* kDatabaseStore = "database";

// A catalog's serial layout that cannot be used; the message names the item and the key, e.g.
// "ITEM_3 Serial_Size: 7 is not 1 to 6 bytes". Key and Problem give the parts, for a report that
// names the item and the key itself.
class SerialLayoutError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
    SerialLayoutError(int itemNumber, std::string key, std::string problem);

    const std::string& Key() const { return key_; }
    const std::string& Problem() const { return problem_; }

  private:
    std::string key_;
    std::string problem_;
};

// The item's layout; none when the item has no Serial_ key at all. Throws SerialLayoutError for
// a key missing, a value that is no number or no format, or a range the layout cannot hold.
std::optional<SerialLayout> ReadSerialLayout(const CatalogReader& catalog, int itemNumber);

// What is wrong with a layout on chips with these EEPROM sizes (every variant of the item):
// outside an EEPROM, across a 32-byte block. Empty when nothing is.
std::vector<std::string> SerialLayoutProblems(const SerialLayout& layout,
                                              const std::vector<uint32_t>& eepromSizes);

// CRC-16/MCRF4XX, as avr-libc's _crc_ccitt_update from 0xFFFF: "123456789" gives 0x6F91.
uint16_t SerialCrc16(const uint8_t* data, std::size_t size);

// The layout's bytes for a number (number and check). The number may lie outside First…Last,
// but must fit the format: std::invalid_argument otherwise.
std::vector<uint8_t> EncodeSerial(const SerialLayout& layout, uint64_t number);

// What a board's EEPROM holds at the layout.
struct SerialReading {
    enum class Kind {
        kBlank,    // every byte of the layout 0xFF
        kValid,    // a number whose check is right (with kNone: inside the range, digits only)
        kDamaged,  // anything else
    };
    Kind What = Kind::kBlank;
    // With kValid; may lie outside the range. A MAC address under another prefix reads as
    // kForeignMac plus the whole address, which EncodeSerial and SerialText take back as such.
    uint64_t Number = 0;
};
// The bits of a MAC address.
inline constexpr unsigned kMacBits = 48;
inline constexpr uint64_t kForeignMac = uint64_t{1} << kMacBits;

// eeprom is the chip's whole EEPROM; a layout that does not fit in it reads as damaged.
SerialReading ReadSerial(const SerialLayout& layout, const uint8_t* eeprom, std::size_t size);

// A number as people read it: decimal, or for a MAC address "02:1A:2B:00:04:D2".
std::string SerialText(const SerialLayout& layout, uint64_t number);

}  // namespace ostra::catalog
