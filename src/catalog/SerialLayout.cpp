#include "catalog/SerialLayout.h"

#include <array>
#include <set>
#include <string_view>

#include "catalog/CatalogNames.h"
#include "programmer/AsciiText.h"

namespace ostra::catalog {

namespace {

// The run keeps a 64 KiB image of the EEPROM: no chip has more.
constexpr uint64_t kEepromSpace = 0x10000;
constexpr uint32_t kBlockSize = 32;
// Ascii numbers stay below 10^18, so that every store can keep them as signed 64-bit integers.
constexpr uint32_t kMostAsciiDigits = 18;
// Six bytes keep PowerOf(256, Size) at 2^48 or less, well inside 64 bits.
constexpr uint32_t kMostBinaryBytes = 6;

// The order decides which missing key is reported first. The messages in HasLayout and Required
// spell these names out by hand, so a change here must be repeated there.
constexpr std::array<std::string_view, 7> kRequiredKeys = {
    "Serial_Counter", "Serial_Store", "Serial_Address", "Serial_Format",
    "Serial_Size",    "Serial_First", "Serial_Last",
};
constexpr std::string_view kCheckKey = "Serial_Check";
constexpr std::string_view kPrefixKey = "Mac_Prefix";

// Takes the lowest digit first and puts each next one in front. The loop runs at least once, so 0
// gives "0x0"; 65535 gives "0xFFFF".
std::string Hex(uint64_t value) {
    static const char* digits = "0123456789ABCDEF";
    std::string text;
    do {
        text.insert(text.begin(), digits[value % 16]);
        value /= 16;
    } while (value != 0);
    return "0x" + text;
}

bool StartsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           EqualsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

// Matches whatever begins with Serial_, known or not, so that a misspelt key such as Serial_Sise
// reaches HasLayout's error instead of being passed over.
bool IsLayoutKey(std::string_view name) {
    return StartsWithIgnoringAsciiCase(name, "Serial_") ||
           EqualsIgnoringAsciiCase(name, kPrefixKey);
}

bool IsKnownKey(std::string_view name) {
    for (std::string_view key : kRequiredKeys) {
        if (EqualsIgnoringAsciiCase(name, key)) {
            return true;
        }
    }
    return EqualsIgnoringAsciiCase(name, kCheckKey) || EqualsIgnoringAsciiCase(name, kPrefixKey);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Numbers as the catalog writes them elsewhere: decimal digits, or hexadecimal ones after $, x,
// X, 0x or 0X; no sign, since no count of serial numbers is negative.
std::optional<uint64_t> ParseCount(std::string_view text) {
    unsigned base = 10;
    if (text.starts_with("0x") || text.starts_with("0X")) {
        base = 16;
        text.remove_prefix(2);
    } else if (text.starts_with('$') || text.starts_with('x') || text.starts_with('X')) {
        base = 16;
        text.remove_prefix(1);
    }
    // Empty text, or a hexadecimal mark with nothing after it such as "0x" or "$", is no number
    // rather than zero.
    if (text.empty()) {
        return std::nullopt;
    }
    uint64_t value = 0;
    for (char c : text) {
        const int digit = HexDigit(c);
        // The base test turns down letters in a decimal number. The division tests for overflow
        // before it can happen: after 1844674407370955161 a digit 5 still fits, giving UINT64_MAX,
        // but with a digit 6 the quotient is 1844674407370955160 and the text is refused.
        if (digit < 0 || static_cast<unsigned>(digit) >= base ||
            value > (UINT64_MAX - static_cast<unsigned>(digit)) / base) {
            return std::nullopt;
        }
        value = value * base + static_cast<unsigned>(digit);
    }
    return value;
}

// Value is right-aligned, so leading zeros can only be told from Bits: "02:1A:2B" gives 0x021A2B
// and 24.
struct MacPrefix {
    uint64_t Value = 0;
    unsigned Bits = 0;
};

// "02:1A:2B", "02:1A:2B:C" or "02:1A:2B:C4:5": pairs of hex digits between colons, the last group
// possibly one digit, 6, 7 or 9 digits in all.
std::optional<MacPrefix> ParseMacPrefix(std::string_view text) {
    MacPrefix prefix;
    std::size_t inGroup = 0;
    for (char c : text) {
        if (c == ':') {
            // A colon may only follow a full pair, so a leading colon, a double colon and a single
            // digit before the last group all fail here.
            if (inGroup != 2) {
                return std::nullopt;
            }
            inGroup = 0;
            continue;
        }
        const int digit = HexDigit(c);
        // A third digit in a group fails, so digits without colons, as in "021A2B", are not
        // accepted.
        if (digit < 0 || inGroup == 2) {
            return std::nullopt;
        }
        // A text that is too long may shift its first digits out of Value, but Bits goes on
        // counting and the test after the loop refuses it.
        prefix.Value = prefix.Value << 4 | static_cast<unsigned>(digit);
        prefix.Bits += 4;
        ++inGroup;
    }
    // An inGroup of 0 means empty text or a colon at the end. Bits grows by 4 a digit, so 24, 28
    // and 36 stand for 6, 7 and 9 digits; "02:1A:2B:C4" has 32 and fails.
    if (inGroup == 0 || (prefix.Bits != 24 && prefix.Bits != 28 && prefix.Bits != 36)) {
        return std::nullopt;
    }
    return prefix;
}

// Does not check for overflow: the callers pass a Size that has already been limited, so the
// largest results are 10^18 and 256^6.
uint64_t PowerOf(uint64_t base, uint32_t exponent) {
    uint64_t power = 1;
    for (uint32_t i = 0; i < exponent; ++i) {
        power *= base;
    }
    return power;
}

// Reads one item's section. It keeps a reference to the catalog, which must outlive it, and
// reports each problem it finds by throwing through Fail, so a layout that Read returns has passed
// all the checks.
class LayoutReader {
  public:
    LayoutReader(const CatalogReader& catalog, int itemNumber)
        : catalog_(catalog), item_(itemNumber), section_(ItemSection(itemNumber)) {}

    // Goes through the whole section even after a match, so that an unknown key is reported
    // wherever it stands. A Mac_Prefix alone also counts as a layout, which makes Read complain
    // about the Serial_ keys it then misses.
    bool HasLayout() const {
        bool any = false;
        for (const IniDocument::KeyLine& key : catalog_.Document().KeyLines(section_)) {
            if (!key.HasValue || !IsLayoutKey(key.Name)) {
                continue;
            }
            if (!IsKnownKey(key.Name)) {
                Fail(key.Name,
                     "unknown: a serial layout's keys are Serial_Counter, Serial_Store, "
                     "Serial_Address, Serial_Format, Serial_Size, Serial_First, Serial_Last, "
                     "Serial_Check and Mac_Prefix");
            }
            any = true;
        }
        return any;
    }

    SerialLayout Read() const {
        // The values are dropped here: this pass only makes a missing or empty key come up before
        // a malformed one. With Serial_Address "abc" and no Serial_Last, the error is about
        // Serial_Last.
        for (std::string_view key : kRequiredKeys) {
            Required(key);
        }
        SerialLayout layout;
        layout.Counter = Required("Serial_Counter");
        layout.Store = Required("Serial_Store");
        // Brings "DATABASE" and the like to the one spelling that InDatabase compares with
        // exactly; a host name stays as written.
        if (EqualsIgnoringAsciiCase(layout.Store, kDatabaseStore)) {
            layout.Store = kDatabaseStore;
        }
        const uint64_t address = Count("Serial_Address");
        // Must come before the cast to 32 bits, which would turn 0x100000000 into address 0.
        // 0xFFFF passes, 0x10000 does not.
        if (address >= kEepromSpace) {
            Fail("Serial_Address",
                 Hex(address) + " is beyond " + Hex(kEepromSpace - 1) + ", the end of any EEPROM");
        }
        layout.Address = static_cast<uint32_t>(address);
        layout.Format = Format();
        layout.Size = Size(layout.Format);
        layout.Check = Check();
        // Has to run before CheckLast, which works out from MacPrefixBits how many bits are left
        // for the number.
        ReadPrefix(layout);
        layout.First = Count("Serial_First");
        layout.Last = Count("Serial_Last");
        // Equal values pass: that is a series of one number. As First is not above Last,
        // CheckLast's limit on Last holds for First too.
        if (layout.First > layout.Last) {
            Fail("Serial_First", std::to_string(layout.First) + " is above Serial_Last " +
                                     std::to_string(layout.Last));
        }
        CheckLast(layout);
        return layout;
    }

  private:
    // Being noreturn lets Format and Check end with a call to it, and lets Count use its value
    // right after the test.
    [[noreturn]] void Fail(std::string_view key, const std::string& problem) const {
        throw SerialLayoutError(item_, std::string(key), problem);
    }

    std::string Required(std::string_view key) const {
        if (!catalog_.Present(section_, key)) {
            Fail(key,
                 "missing: a serial layout needs Serial_Counter, Serial_Store, Serial_Address, "
                 "Serial_Format, Serial_Size, Serial_First and Serial_Last");
        }
        std::string value = catalog_.Read(section_, key);
        if (value.empty()) {
            Fail(key, "is empty");
        }
        return value;
    }

    uint64_t Count(std::string_view key) const {
        const std::string text = Required(key);
        const std::optional<uint64_t> value = ParseCount(text);
        if (!value) {
            Fail(key, "'" + text + "' is not a number (decimal, or hexadecimal after 0x)");
        }
        return *value;
    }

    SerialFormat Format() const {
        const std::string text = Required("Serial_Format");
        const std::pair<std::string_view, SerialFormat> formats[] = {
            {"binary", SerialFormat::kBinary},
            {"binary-be", SerialFormat::kBinaryBe},
            {"ascii", SerialFormat::kAscii},
            {"mac", SerialFormat::kMac},
        };
        for (const auto& [name, format] : formats) {
            if (EqualsIgnoringAsciiCase(text, name)) {
                return format;
            }
        }
        Fail("Serial_Format", "'" + text + "' is not binary, binary-be, ascii or mac");
    }

    // The unit follows the format: bytes for binary and mac, digits for ascii.
    uint32_t Size(SerialFormat format) const {
        const uint64_t size = Count("Serial_Size");
        switch (format) {
            case SerialFormat::kBinary:
            case SerialFormat::kBinaryBe:
                if (size < 1 || size > kMostBinaryBytes) {
                    Fail("Serial_Size", std::to_string(size) + " is not 1 to " +
                                            std::to_string(kMostBinaryBytes) + " bytes");
                }
                break;
            case SerialFormat::kAscii:
                if (size < 1 || size > kMostAsciiDigits) {
                    Fail("Serial_Size", std::to_string(size) + " is not 1 to " +
                                            std::to_string(kMostAsciiDigits) + " digits");
                }
                break;
            case SerialFormat::kMac:
                if (size != kMacBits / 8) {
                    Fail("Serial_Size",
                         std::to_string(size) + " is not 6: a MAC address is 6 bytes");
                }
                break;
        }
        // The cast loses nothing, as the cases above leave at most 18.
        return static_cast<uint32_t>(size);
    }

    SerialCheck Check() const {
        // Without the key the layout gets a CRC, which adds two bytes to StoredSize. A key that is
        // present must name one of the two checks; an empty value is refused too.
        if (!catalog_.Present(section_, kCheckKey)) {
            return SerialCheck::kCrc16;
        }
        const std::string text = catalog_.Read(section_, kCheckKey);
        if (EqualsIgnoringAsciiCase(text, "crc16")) {
            return SerialCheck::kCrc16;
        }
        if (EqualsIgnoringAsciiCase(text, "none")) {
            return SerialCheck::kNone;
        }
        Fail(kCheckKey, "'" + text + "' is not crc16 or none");
    }

    // A prefix under another format is an error rather than ignored; without one, those formats
    // keep 0 in both prefix fields.
    void ReadPrefix(SerialLayout& layout) const {
        const bool present = catalog_.Present(section_, kPrefixKey);
        if (layout.Format != SerialFormat::kMac) {
            if (present) {
                Fail(kPrefixKey, "is only for Serial_Format mac");
            }
            return;
        }
        if (!present) {
            Fail(kPrefixKey, "missing: Serial_Format mac needs the prefix the numbers count under");
        }
        const std::string text = catalog_.Read(section_, kPrefixKey);
        const std::optional<MacPrefix> prefix = ParseMacPrefix(text);
        if (!prefix) {
            Fail(kPrefixKey, "'" + text +
                                 "' is not 6, 7 or 9 hexadecimal digits in pairs between colons: "
                                 "02:1A:2B (MA-L), 02:1A:2B:C (MA-M) or 02:1A:2B:C4:5 (MA-S)");
        }
        layout.MacPrefix = prefix->Value;
        layout.MacPrefixBits = prefix->Bits;
    }

    // The highest number the layout can hold. A number stored as all 0xFF would read as a blank
    // EEPROM and be handed a new number: for mac that is FF:FF:FF:FF:FF:FF, the broadcast
    // address, which only a prefix of all ones reaches.
    void CheckLast(const SerialLayout& layout) const {
        const std::string last = std::to_string(layout.Last);
        switch (layout.Format) {
            case SerialFormat::kAscii: {
                // With Size 4 the limit is 10000, so 9999 is the highest number. No blank test is
                // needed here, since no decimal digit is stored as 0xFF.
                const uint64_t limit = PowerOf(10, layout.Size);
                if (layout.Last >= limit) {
                    Fail("Serial_Last", last + " has more than Serial_Size's " +
                                            std::to_string(layout.Size) + " digits");
                }
                return;
            }
            case SerialFormat::kBinary:
            case SerialFormat::kBinaryBe: {
                // For Size 1 this is 255: 256 does not fit, 255 would look blank, and 254 is the
                // highest Last allowed.
                const uint64_t allOnes = PowerOf(256, layout.Size) - 1;
                const std::string bytes =
                    std::to_string(layout.Size) + (layout.Size == 1 ? " byte" : " bytes");
                if (layout.Last > allOnes) {
                    Fail("Serial_Last", last + " does not fit " + bytes + " (at most " +
                                            std::to_string(allOnes - 1) + ")");
                }
                if (layout.Last == allOnes) {
                    Fail("Serial_Last", last + " is stored as all FF in " + bytes +
                                            ", which reads as a blank EEPROM: at most " +
                                            std::to_string(allOnes - 1));
                }
                return;
            }
            case SerialFormat::kMac: {
                // A 24-bit prefix leaves 24 bits, so numbers up to 16777215; a 36-bit one leaves
                // 12, so up to 4095.
                const unsigned bits = kMacBits - layout.MacPrefixBits;
                const uint64_t allOnes = (uint64_t{1} << bits) - 1;
                // Read again for the messages only, to show the prefix as the catalog writes it;
                // the layout holds just its bits.
                const std::string prefix = catalog_.Read(section_, kPrefixKey);
                if (layout.Last > allOnes) {
                    Fail("Serial_Last", last + " does not fit the " + std::to_string(bits) +
                                            " bits below Mac_Prefix " + prefix + " (at most " +
                                            std::to_string(allOnes) + ")");
                }
                const bool prefixAllOnes =
                    layout.MacPrefix == (uint64_t{1} << layout.MacPrefixBits) - 1;
                if (prefixAllOnes && layout.Last == allOnes) {
                    Fail("Serial_Last", last + " under Mac_Prefix " + prefix +
                                            " is FF:FF:FF:FF:FF:FF, the broadcast address, which "
                                            "reads as a blank EEPROM: at most " +
                                            std::to_string(allOnes - 1));
                }
                return;
            }
        }
    }

    const CatalogReader& catalog_;
    int item_;
    std::string section_;
};

}  // namespace

// The base class is initialised before the members, so the message is put together while key and
// problem still hold their text; only then are they moved.
SerialLayoutError::SerialLayoutError(int itemNumber, std::string key, std::string problem)
    : std::runtime_error(ItemSection(itemNumber) + " " + key + ": " + problem),
      key_(std::move(key)),
      problem_(std::move(problem)) {}

std::optional<SerialLayout> ReadSerialLayout(const CatalogReader& catalog, int itemNumber) {
    const LayoutReader reader(catalog, itemNumber);
    if (!reader.HasLayout()) {
        return std::nullopt;
    }
    return reader.Read();
}

std::vector<std::string> SerialLayoutProblems(const SerialLayout& layout,
                                              const std::vector<uint32_t>& eepromSizes) {
    std::vector<std::string> problems;
    // Kept in 64 bits so that adding the stored size cannot wrap for an address near the top of
    // the 32-bit range.
    const uint64_t first = layout.Address;
    const uint64_t end = first + layout.StoredSize();  // one past the last byte
    const std::string bytes = "the layout's bytes " + Hex(first) + " to " + Hex(end - 1);
    // The set reports each size once, smallest first, however many variants share it.
    for (uint32_t size : std::set<uint32_t>(eepromSizes.begin(), eepromSizes.end())) {
        // The end is exclusive, so touching it is fine: 4 bytes at 1020 end at 1024 and fit a
        // 1024-byte EEPROM.
        if (end > size) {
            problems.push_back(bytes + " lie outside an EEPROM of " + std::to_string(size) +
                               " bytes");
        }
    }
    // Compares the blocks of the first and last byte. Four bytes at 30 reach 33, so blocks 0 and 1
    // differ and the boundary named is 0x20. A layout from ReadSerialLayout takes at most 20
    // bytes, so it can cross only one boundary.
    if (first / kBlockSize != (end - 1) / kBlockSize) {
        problems.push_back(bytes + " cross the 32-byte block boundary at " +
                           Hex((first / kBlockSize + 1) * kBlockSize) +
                           ": the number and its check must be written and verified together");
    }
    return problems;
}

// An exact comparison, which relies on Read having stored the fixed spelling; a layout built by
// hand must use kDatabaseStore itself.
bool SerialLayout::InDatabase() const {
    return Store == kDatabaseStore;
}

}  // namespace ostra::catalog
