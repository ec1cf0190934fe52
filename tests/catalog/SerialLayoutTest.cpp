/*
 * Checks how a serial number's place and format are read from the catalog, and how the number is
 * stored in and read back from an EEPROM image. LayoutOf sends catalog lines through
 * ReadSerialLayout, which returns a layout, nothing, or throws an error naming the key. Layout and
 * Mac fill the same structure directly for the tests of EncodeSerial, ReadSerial and SerialText.
 * Those tests place encoded bytes into a blank image at the layout's address and expect the
 * reading to be blank, damaged or valid. SerialLayoutProblems is checked last, against the sizes
 * of real EEPROMs.
 */
#include "catalog/SerialLayout.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog/CatalogFixture.h"

namespace ostra::catalog {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using Kind = SerialReading::Kind;

// An item 3 with these lines besides its NAME, and its layout as the catalog reads it.
std::optional<SerialLayout> LayoutOf(const std::vector<std::string>& lines) {
    // The section number returns in the error texts, which the refusal test expects to begin with
    // "ITEM_3".
    std::string text = "[ITEM_3]\r\nNAME=Board\r\n";
    for (const std::string& line : lines) {
        text += line + "\r\n";
    }
    const test::TempCatalog catalog(text);
    // A SerialLayoutError passes through to the caller; nullopt means that the item has no serial
    // keys at all.
    return ReadSerialLayout(catalog.Reader(), 3);
}

// A whole layout of the given format, size and range, with more lines after it.
std::vector<std::string> Keys(const std::string& format, const std::string& size,
                              const std::string& first, const std::string& last,
                              std::vector<std::string> more = {}) {
    // The order matters to callers: one test replaces Serial_Store at index 1, another prints
    // Serial_Size at index 4. New keys belong in more, which goes to the end.
    std::vector<std::string> lines = {"Serial_Counter=amp",  "Serial_Store=bench-1",
                                      "Serial_Address=0x10", "Serial_Format=" + format,
                                      "Serial_Size=" + size, "Serial_First=" + first,
                                      "Serial_Last=" + last};
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
}

SerialLayout Layout(SerialFormat format, uint32_t size, uint64_t first, uint64_t last,
                    SerialCheck check = SerialCheck::kCrc16) {
    // The fields are set without the checks of ReadSerialLayout, so a test can build layouts and
    // ranges that a catalog would not be allowed to hold.
    SerialLayout layout;
    layout.Counter = "amp";
    layout.Store = "bench-1";
    layout.Address = 0x10;
    layout.Format = format;
    layout.Size = size;
    layout.First = first;
    layout.Last = last;
    layout.Check = check;
    return layout;
}

SerialLayout Mac(uint64_t prefix, unsigned bits, uint64_t first, uint64_t last,
                 SerialCheck check = SerialCheck::kCrc16) {
    // A MAC address always takes 6 bytes. The prefix is given as a right-aligned number and fills
    // the top bits of the 48, leaving 48 - bits for the number: 24 for a prefix of 24 bits, 12 for
    // one of 36.
    SerialLayout layout = Layout(SerialFormat::kMac, 6, first, last, check);
    layout.MacPrefix = prefix;
    layout.MacPrefixBits = bits;
    return layout;
}

// A blank 512-byte EEPROM with these bytes at the layout's address.
std::vector<uint8_t> EepromWith(const SerialLayout& layout, const std::vector<uint8_t>& bytes) {
    // Erased EEPROM cells read as 0xFF, which is what ReadSerial takes for blank.
    std::vector<uint8_t> eeprom(512, 0xFF);
    // The copy is not checked against the end, so Address plus the number of bytes must stay
    // within 512.
    std::copy(bytes.begin(), bytes.end(), eeprom.begin() + layout.Address);
    return eeprom;
}

SerialReading Read(const SerialLayout& layout, const std::vector<uint8_t>& eeprom) {
    return ReadSerial(layout, eeprom.data(), eeprom.size());
}

// Other keys in the section do not count as the start of a layout, so such an item gives nullopt
// and no error about missing keys.
TEST(SerialLayoutTest, an_item_without_serial_keys_has_no_layout) {
    EXPECT_EQ(LayoutOf({"Processor_1=ATmega644P", "Fuse_Hi_1=0xD9"}), std::nullopt);
}

TEST(SerialLayoutTest, reads_every_key_of_a_layout) {
    // Covers both ways to write a number: 1000 is decimal and $FFFF00 is hexadecimal; the 0x form
    // is used for the address.
    const auto layout = LayoutOf(Keys("Binary-BE", "3", "1000", "$FFFF00", {"Serial_Check=none"}));
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->Counter, "amp");
    EXPECT_EQ(layout->Store, "bench-1");
    EXPECT_EQ(layout->Address, 0x10u);
    EXPECT_EQ(layout->Format, SerialFormat::kBinaryBe);
    EXPECT_EQ(layout->Size, 3u);
    EXPECT_EQ(layout->First, 1000u);
    EXPECT_EQ(layout->Last, 0xFFFF00u);
    EXPECT_EQ(layout->Check, SerialCheck::kNone);
    EXPECT_EQ(layout->StoredSize(), 3u);

    // Without a Serial_Check line the check is CRC16, whose two bytes follow the number: 8 digits
    // and 2 bytes make a stored size of 10. The layout above has no check and stores just its 3
    // bytes.
    const auto checked = LayoutOf(Keys("ascii", "8", "0x10", "99999999"));
    ASSERT_TRUE(checked);
    EXPECT_EQ(checked->Format, SerialFormat::kAscii);
    EXPECT_EQ(checked->First, 16u);
    EXPECT_EQ(checked->Check, SerialCheck::kCrc16);
    EXPECT_EQ(checked->StoredSize(), 10u);
}

TEST(SerialLayoutTest, a_series_in_the_shared_database_says_so_in_any_case) {
    for (const char* store : {"database", "DataBase"}) {
        std::vector<std::string> lines = Keys("binary", "4", "1", "1000");
        // Index 1 is the Serial_Store line of Keys. Either spelling must come back in small
        // letters, as "database".
        lines[1] = std::string("Serial_Store=") + store;
        const auto layout = LayoutOf(lines);
        ASSERT_TRUE(layout);
        EXPECT_EQ(layout->Store, "database");
        EXPECT_TRUE(layout->InDatabase());
    }
    const auto local = LayoutOf(Keys("binary", "4", "1", "1000"));
    ASSERT_TRUE(local);
    EXPECT_FALSE(local->InDatabase());
}

// Each hex digit of the prefix is worth 4 bits, so 6, 7 and 9 digits fix 24, 28 and 36 bits. The
// highest number is what fits into the rest of the 48: 24 bits give 0xFFFFFF, 20 give 0xFFFFF and
// 12 give 4095.
TEST(SerialLayoutTest, a_mac_prefix_of_6_7_or_9_digits_gives_its_bits_and_the_range_below) {
    struct Case {
        std::string Prefix;
        uint64_t Value;
        unsigned Bits;
        std::string HighestLast;
    };
    for (const Case& c :
         {Case{"02:1A:2B", 0x021A2B, 24, "0xFFFFFF"}, Case{"02:1a:2b:C", 0x021A2BC, 28, "0xFFFFF"},
          Case{"02:1A:2B:C4:5", 0x021A2BC45, 36, "4095"}}) {
        const auto layout =
            LayoutOf(Keys("mac", "6", "1", c.HighestLast, {"Mac_Prefix=" + c.Prefix}));
        ASSERT_TRUE(layout) << c.Prefix;
        EXPECT_EQ(layout->MacPrefix, c.Value) << c.Prefix;
        EXPECT_EQ(layout->MacPrefixBits, c.Bits) << c.Prefix;
    }
}

// Each case expects the key at fault, a part of the problem text, and both of them in what()
// behind the section name.
TEST(SerialLayoutTest, refuses_a_layout_it_cannot_use_naming_the_key) {
    struct Case {
        std::vector<std::string> Lines;
        std::string Key;
        std::string Says;
    };
    // Several limits are tested one step beyond: 18446744073709551616 is 2^64 and no longer fits a
    // uint64_t, and 0x1000000 is 2^24, one more than 24 bits hold. In two bytes 65535 would fit,
    // but it is stored as FF FF and could not be told from a blank EEPROM. The prefix FF:FF:FF
    // with 0xFFFFFF would make the broadcast address.
    const std::vector<Case> cases = {
        // Keys missing, empty or unknown.
        {{"Serial_Counter=amp"}, "Serial_Store", "missing"},
        {{"Mac_Prefix=02:1A:2B"}, "Serial_Counter", "missing"},
        {{"Serial_Counter=amp", "Serial_Store=bench-1", "Serial_Address=0x10",
          "Serial_Format=binary", "Serial_Size=", "Serial_First=1", "Serial_Last=9"},
         "Serial_Size",
         "is empty"},
        {Keys("binary", "4", "1", "9", {"Serial_Adress=0x20"}), "Serial_Adress",
         "unknown: a serial layout's keys are"},
        // Values that are no number, format or check.
        {Keys("binary", "4", "1", "12a"), "Serial_Last", "'12a' is not a number"},
        {Keys("binary", "4", "-1", "9"), "Serial_First", "'-1' is not a number"},
        {Keys("binary", "4", "1", "18446744073709551616"), "Serial_Last", "is not a number"},
        {Keys("bcd", "4", "1", "9"), "Serial_Format",
         "'bcd' is not binary, binary-be, ascii or mac"},
        {Keys("binary", "4", "1", "9", {"Serial_Check=crc32"}), "Serial_Check",
         "'crc32' is not crc16 or none"},
        {{"Serial_Counter=amp", "Serial_Store=bench-1", "Serial_Address=0x10000",
          "Serial_Format=binary", "Serial_Size=2", "Serial_First=1", "Serial_Last=9"},
         "Serial_Address",
         "0x10000 is beyond 0xFFFF"},
        // Sizes the format does not have.
        {Keys("binary", "0", "1", "9"), "Serial_Size", "0 is not 1 to 6 bytes"},
        {Keys("binary-be", "7", "1", "9"), "Serial_Size", "7 is not 1 to 6 bytes"},
        {Keys("ascii", "19", "1", "9"), "Serial_Size", "19 is not 1 to 18 digits"},
        {Keys("mac", "4", "1", "9", {"Mac_Prefix=02:1A:2B"}), "Serial_Size",
         "a MAC address is 6 bytes"},
        // Ranges the layout cannot hold.
        {Keys("binary", "2", "10", "9"), "Serial_First", "10 is above Serial_Last 9"},
        {Keys("binary", "2", "1", "65536"), "Serial_Last", "65536 does not fit 2 bytes"},
        {Keys("binary", "2", "1", "65535"), "Serial_Last",
         "65535 is stored as all FF in 2 bytes, which reads as a blank EEPROM: at most 65534"},
        {Keys("binary-be", "1", "1", "255"), "Serial_Last", "at most 254"},
        {Keys("ascii", "5", "1", "100000"), "Serial_Last", "100000 has more than Serial_Size's 5"},
        {Keys("mac", "6", "1", "0x1000000", {"Mac_Prefix=02:1A:2B"}), "Serial_Last",
         "16777216 does not fit the 24 bits below Mac_Prefix 02:1A:2B"},
        {Keys("mac", "6", "1", "0x100000", {"Mac_Prefix=02:1A:2B:C"}), "Serial_Last",
         "does not fit the 20 bits"},
        {Keys("mac", "6", "1", "4096", {"Mac_Prefix=02:1A:2B:C4:5"}), "Serial_Last",
         "does not fit the 12 bits"},
        {Keys("mac", "6", "1", "0xFFFFFF", {"Mac_Prefix=FF:FF:FF"}), "Serial_Last",
         "FF:FF:FF:FF:FF:FF, the broadcast address"},
        // Prefixes that are no prefix, or where none belongs.
        {Keys("mac", "6", "1", "9"), "Mac_Prefix", "missing"},
        {Keys("binary", "4", "1", "9", {"Mac_Prefix=02:1A:2B"}), "Mac_Prefix",
         "only for Serial_Format mac"},
        {Keys("mac", "6", "1", "9", {"Mac_Prefix=02:1A"}), "Mac_Prefix", "is not 6, 7 or 9"},
        {Keys("mac", "6", "1", "9", {"Mac_Prefix=021A2B"}), "Mac_Prefix", "is not 6, 7 or 9"},
        {Keys("mac", "6", "1", "9", {"Mac_Prefix=02:1A:2B:C4"}), "Mac_Prefix", "is not 6, 7"},
        {Keys("mac", "6", "1", "9", {"Mac_Prefix=02:1A:2B:"}), "Mac_Prefix", "is not 6, 7"},
        {Keys("mac", "6", "1", "9", {"Mac_Prefix=2:1A:2B:C4"}), "Mac_Prefix", "is not 6, 7"},
        {Keys("mac", "6", "1", "9", {"Mac_Prefix=02:1G:2B"}), "Mac_Prefix", "is not 6, 7"},
    };
    for (const Case& c : cases) {
        const std::string& shown = c.Says;
        try {
            LayoutOf(c.Lines);
            // Records the failure and goes on, so the remaining cases still run. A different
            // exception type is not caught and ends the test.
            ADD_FAILURE() << "accepted: " << shown;
        } catch (const SerialLayoutError& error) {
            EXPECT_EQ(error.Key(), c.Key) << shown;
            EXPECT_THAT(error.Problem(), HasSubstr(c.Says)) << shown;
            EXPECT_THAT(error.what(), StartsWith("ITEM_3 " + c.Key + ": ")) << shown;
        }
    }
}

// The counterpart of the refusals above. Binary stops one below all FF: 65534 is FE FF in two
// bytes. ASCII may use its whole range, since a digit is never stored as FF, and the prefix
// FF:FF:FF stops one below the broadcast address. First and Last may be equal, which leaves a
// series of one number.
TEST(SerialLayoutTest, accepts_the_highest_number_each_layout_holds) {
    const std::vector<std::vector<std::string>> cases = {
        Keys("binary", "2", "1", "65534"),
        Keys("binary", "6", "1", "0xFFFFFFFFFFFE"),
        Keys("ascii", "5", "0", "99999"),
        Keys("ascii", "18", "1", "999999999999999999"),
        Keys("mac", "6", "1", "0xFFFFFE", {"Mac_Prefix=FF:FF:FF"}),
        Keys("mac", "6", "0", "0xFFFFF", {"Mac_Prefix=02:1A:2B:C"}),
        Keys("binary", "4", "7", "7"),
    };
    for (const auto& lines : cases) {
        // Index 4 is the Serial_Size line, and the last line is the prefix for MAC layouts and
        // Serial_Last for the others, which is enough to tell the cases apart.
        EXPECT_NO_THROW(LayoutOf(lines)) << lines[4] << " " << lines.back();
    }
}

// avr-libc's _crc_ccitt_update as its manual writes it, for comparison.
uint16_t CrcCcittUpdate(uint16_t crc, uint8_t data) {
    // Shifts work on int, so the casts cut each step back to 8 bits. From 0xFFFF with data 0x00,
    // the first step gives 0xFF and the second 0x0F; the result is 0x0FFF ^ 0x00 ^ 0x78 = 0x0F87.
    data ^= static_cast<uint8_t>(crc & 0xFF);
    data ^= static_cast<uint8_t>(data << 4);
    return static_cast<uint16_t>(((static_cast<uint16_t>(data) << 8) | (crc >> 8)) ^
                                 static_cast<uint8_t>(data >> 4) ^
                                 (static_cast<uint16_t>(data) << 3));
}

TEST(SerialLayoutTest, the_check_is_crc16_mcrf4xx_as_the_firmware_computes_it) {
    const std::string check = "123456789";
    // 0x6F91 is the published check value of this CRC for the digits 1 to 9, so the test does not
    // rest on the comparison function alone.
    EXPECT_EQ(SerialCrc16(reinterpret_cast<const uint8_t*>(check.data()), check.size()), 0x6F91);
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 40; ++i) {
        // The cast wraps the values at 256, which spreads them over the byte range: i = 6 gives
        // 233, and i = 7 gives 270 - 256 = 14.
        bytes.push_back(static_cast<uint8_t>(i * 37 + 11));
        // The comparison starts again from 0xFFFF for each length from 1 to 40, because
        // SerialCrc16 also computes the whole buffer anew in each call.
        uint16_t firmware = 0xFFFF;
        for (uint8_t byte : bytes) {
            firmware = CrcCcittUpdate(firmware, byte);
        }
        EXPECT_EQ(SerialCrc16(bytes.data(), bytes.size()), firmware) << i;
    }
}

TEST(SerialLayoutTest, stores_1234_as_binary_of_4_bytes_with_its_check_low_byte_first) {
    const SerialLayout layout = Layout(SerialFormat::kBinary, 4, 1, 99999);
    // 1234 is 0x04D2, stored as D2 04 00 00; the CRC of these four bytes is 0xA14E, stored as 4E
    // A1.
    EXPECT_THAT(EncodeSerial(layout, 1234), ElementsAre(0xD2, 0x04, 0x00, 0x00, 0x4E, 0xA1));
    std::vector<uint8_t> eeprom(512, 0xFF);
    // The bytes are written out rather than taken from EncodeSerial, so that an error made alike
    // in writing and reading would still show.
    const uint8_t stored[] = {0xD2, 0x04, 0x00, 0x00, 0x4E, 0xA1};
    std::copy(std::begin(stored), std::end(stored), eeprom.begin() + 0x10);
    const SerialReading reading = Read(layout, eeprom);
    EXPECT_EQ(reading.What, Kind::kValid);
    EXPECT_EQ(reading.Number, 1234u);
}

TEST(SerialLayoutTest, each_format_lays_out_its_bytes) {
    const auto numberBytes = [](const SerialLayout& layout, uint64_t number) {
        return EncodeSerial(layout, number);
    };
    EXPECT_THAT(numberBytes(Layout(SerialFormat::kBinaryBe, 4, 1, 9999, SerialCheck::kNone), 1234),
                ElementsAre(0x00, 0x00, 0x04, 0xD2));
    EXPECT_THAT(numberBytes(Layout(SerialFormat::kBinary, 3, 1, 9999, SerialCheck::kNone), 1234),
                ElementsAre(0xD2, 0x04, 0x00));
    EXPECT_THAT(numberBytes(Layout(SerialFormat::kAscii, 6, 1, 9999, SerialCheck::kNone), 1234),
                ElementsAre('0', '0', '1', '2', '3', '4'));
    EXPECT_THAT(numberBytes(Mac(0x021A2B, 24, 1, 9999, SerialCheck::kNone), 1234),
                ElementsAre(0x02, 0x1A, 0x2B, 0x00, 0x04, 0xD2));
    // A prefix of 9 digits ends in the middle of a byte: its last digit 5 and the first digit of
    // 0xABC share the byte 0x5A.
    EXPECT_THAT(numberBytes(Mac(0x021A2BC45, 36, 1, 4095, SerialCheck::kNone), 0xABC),
                ElementsAre(0x02, 0x1A, 0x2B, 0xC4, 0x5A, 0xBC));
    // The check covers the number's bytes as stored.
    const std::vector<uint8_t> ascii =
        numberBytes(Layout(SerialFormat::kAscii, 6, 1, 9999, SerialCheck::kCrc16), 1234);
    // The CRC runs over the 6 ASCII characters, not over the value 1234, and leaves out the two
    // check bytes at the end.
    const uint16_t crc = SerialCrc16(ascii.data(), 6);
    EXPECT_THAT(ascii, ElementsAre('0', '0', '1', '2', '3', '4', crc & 0xFF, crc >> 8));
}

TEST(SerialLayoutTest, a_number_the_format_cannot_hold_is_not_encoded) {
    // What counts is the room in the format, not the series: Last is 9 in these layouts, yet the
    // numbers tried are the first that need a third byte, a fourth digit and a 25th bit. A number
    // beyond Last that still fits is encoded, which the damage test below uses.
    EXPECT_THROW(EncodeSerial(Layout(SerialFormat::kBinary, 2, 1, 9), 65536),
                 std::invalid_argument);
    EXPECT_THROW(EncodeSerial(Layout(SerialFormat::kAscii, 3, 1, 9), 1000), std::invalid_argument);
    EXPECT_THROW(EncodeSerial(Mac(0x021A2B, 24, 1, 9), 1 << 24), std::invalid_argument);
}

TEST(SerialLayoutTest, every_format_and_check_reads_back_what_it_wrote) {
    std::vector<SerialLayout> layouts;
    // The same layouts run with and without the check, because ReadSerial judges them differently:
    // without a CRC the number has to lie within First and Last to count as valid.
    for (SerialCheck check : {SerialCheck::kCrc16, SerialCheck::kNone}) {
        layouts.push_back(Layout(SerialFormat::kBinary, 1, 0, 254, check));
        layouts.push_back(Layout(SerialFormat::kBinary, 6, 1, 0xFFFFFFFFFFFE, check));
        layouts.push_back(Layout(SerialFormat::kBinaryBe, 3, 100, 0xFFFFFE, check));
        layouts.push_back(Layout(SerialFormat::kAscii, 8, 0, 99999999, check));
        layouts.push_back(Mac(0x021A2B, 24, 1, 0xFFFFFF, check));
        layouts.push_back(Mac(0x021A2BC, 28, 0, 0xFFFFF, check));
        layouts.push_back(Mac(0x021A2BC45, 36, 0, 0xFFF, check));
    }
    for (const SerialLayout& layout : layouts) {
        // Takes both ends, the second number and the middle. A layout added above needs at least
        // two numbers in its range, or First + 1 would fall outside and read as damaged without a
        // check.
        for (uint64_t number :
             {layout.First, layout.First + 1, (layout.First + layout.Last) / 2, layout.Last}) {
            const std::vector<uint8_t> bytes = EncodeSerial(layout, number);
            // The size has to be right before the bytes are compared, since StoredSize tells other
            // code how much room the number takes.
            ASSERT_EQ(bytes.size(), layout.StoredSize());
            const SerialReading reading = Read(layout, EepromWith(layout, bytes));
            EXPECT_EQ(reading.What, Kind::kValid) << SerialText(layout, number);
            EXPECT_EQ(reading.Number, number) << SerialText(layout, number);
        }
    }
}

// Blank means that the stored bytes are all FF. With a check, a right CRC makes the number valid
// even outside the range; without one, the range is the only test, so 2000 is damaged where 70000
// with a CRC is valid. Number stays 0 unless the reading is valid.
TEST(SerialLayoutTest, tells_blank_damaged_and_valid_apart) {
    const SerialLayout crc = Layout(SerialFormat::kBinary, 4, 1000, 1999);
    const SerialLayout none = Layout(SerialFormat::kBinary, 4, 1000, 1999, SerialCheck::kNone);
    const SerialLayout asciiNone = Layout(SerialFormat::kAscii, 4, 0, 9999, SerialCheck::kNone);
    const SerialLayout asciiCrc = Layout(SerialFormat::kAscii, 4, 0, 9999);

    std::vector<uint8_t> flipped = EncodeSerial(crc, 1500);
    // 1500 is stored as DC 05 00 00, and the flipped bit turns 05 into 04. That reads as 1244,
    // still within 1000 to 1999, so nothing but the CRC can reveal the change.
    flipped[1] ^= 0x01;
    std::vector<uint8_t> torn = EncodeSerial(crc, 1500);
    torn[4] = torn[5] = 0xFF;  // the number written, its check not yet
    std::vector<uint8_t> letters = {'1', '2', 'x', '4'};
    // The CRC is computed over the bytes with the letter in them and therefore matches. The case
    // can only be refused because 'x' is no digit.
    const uint16_t lettersCrc = SerialCrc16(letters.data(), letters.size());
    std::vector<uint8_t> checkedLetters = letters;
    checkedLetters.push_back(static_cast<uint8_t>(lettersCrc));
    checkedLetters.push_back(static_cast<uint8_t>(lettersCrc >> 8));

    struct Case {
        std::string Name;
        // A reference to one of the layouts above, which must live as long as the list of cases.
        const SerialLayout& Layout;
        std::vector<uint8_t> Bytes;
        Kind What;
        uint64_t Number;
    };
    // Empty Bytes leave the image at FF throughout. Six zeros are damaged because the CRC starts
    // at 0xFFFF and does not come out as 0 for four zero bytes; without a check, zeros are the
    // number 0, below First.
    const std::vector<Case> cases = {
        {"blank", crc, {}, Kind::kBlank, 0},
        {"blank without check", none, {}, Kind::kBlank, 0},
        {"valid", crc, EncodeSerial(crc, 1500), Kind::kValid, 1500},
        {"check right, below the range", crc, EncodeSerial(crc, 999), Kind::kValid, 999},
        {"check right, above the range", crc, EncodeSerial(crc, 70000), Kind::kValid, 70000},
        {"a bit flipped", crc, flipped, Kind::kDamaged, 0},
        {"check cut short", crc, torn, Kind::kDamaged, 0},
        {"zeros", crc, {0, 0, 0, 0, 0, 0}, Kind::kDamaged, 0},
        {"no check, inside", none, EncodeSerial(none, 1999), Kind::kValid, 1999},
        {"no check, above", none, EncodeSerial(none, 2000), Kind::kDamaged, 0},
        {"no check, zeros", none, {0, 0, 0, 0}, Kind::kDamaged, 0},
        {"ascii digits", asciiNone, {'0', '1', '2', '3'}, Kind::kValid, 123},
        {"ascii letters", asciiNone, letters, Kind::kDamaged, 0},
        {"ascii letters, check right", asciiCrc, checkedLetters, Kind::kDamaged, 0},
    };
    for (const Case& c : cases) {
        const SerialReading reading = Read(c.Layout, EepromWith(c.Layout, c.Bytes));
        EXPECT_EQ(reading.What, c.What) << c.Name;
        EXPECT_EQ(reading.Number, c.Number) << c.Name;
    }
}

TEST(SerialLayoutTest, a_layout_beyond_the_eeprom_read_reads_as_damaged) {
    SerialLayout layout = Layout(SerialFormat::kBinary, 4, 1, 9);
    // The layout takes 6 bytes with its check, so from 0xFC it would reach 0x101, past the 256
    // bytes read. It must not be called blank although the bytes that were read are all FF.
    layout.Address = 0xFC;
    std::vector<uint8_t> eeprom(256, 0xFF);
    EXPECT_EQ(ReadSerial(layout, eeprom.data(), eeprom.size()).What, Kind::kDamaged);
    // From 0xFA the 6 bytes end exactly at 0xFF, the last byte, so the layout is read and found
    // blank.
    layout.Address = 0xFA;
    EXPECT_EQ(ReadSerial(layout, eeprom.data(), eeprom.size()).What, Kind::kBlank);
}

// Leading zeros belong to storage only: 8 ASCII digits still show 1234. A MAC address shows all
// six bytes in capital hex, so 1234, which is 0x0004D2, ends in 00:04:D2.
TEST(SerialLayoutTest, shows_numbers_in_decimal_and_mac_addresses_in_hex) {
    EXPECT_EQ(SerialText(Layout(SerialFormat::kAscii, 8, 0, 99999999), 1234), "1234");
    EXPECT_EQ(SerialText(Layout(SerialFormat::kBinaryBe, 4, 0, 99999), 70000), "70000");
    EXPECT_EQ(SerialText(Mac(0x021A2B, 24, 1, 0xFFFFFF), 1234), "02:1A:2B:00:04:D2");
    EXPECT_EQ(SerialText(Mac(0x0A1B2C, 24, 0, 0xFFFFFF), 0xABCDEF), "0A:1B:2C:AB:CD:EF");
}

// At Last the bits below the prefix are all ones, and one more would carry into the prefix and
// give an address from someone else's range. EncodeSerial therefore has to throw for Last + 1
// instead of writing it.
TEST(SerialLayoutTest, the_end_of_each_mac_prefix_range_stays_under_its_prefix) {
    struct Case {
        SerialLayout Layout;
        std::string End;
    };
    for (const Case& c : {Case{Mac(0x021A2B, 24, 1, 0xFFFFFF), "02:1A:2B:FF:FF:FF"},
                          Case{Mac(0x021A2BC, 28, 1, 0xFFFFF), "02:1A:2B:CF:FF:FF"},
                          Case{Mac(0x021A2BC45, 36, 1, 0xFFF), "02:1A:2B:C4:5F:FF"}}) {
        EXPECT_EQ(SerialText(c.Layout, c.Layout.Last), c.End);
        const std::vector<uint8_t> bytes = EncodeSerial(c.Layout, c.Layout.Last);
        const SerialReading reading = Read(c.Layout, EepromWith(c.Layout, bytes));
        EXPECT_EQ(reading.What, Kind::kValid) << c.End;
        EXPECT_EQ(reading.Number, c.Layout.Last) << c.End;
        EXPECT_THROW(EncodeSerial(c.Layout, c.Layout.Last + 1), std::invalid_argument) << c.End;
    }
}

// The two prefixes differ in their last digit, C and D, so the stored address is
// 02:1A:2B:D1:23:45. Its CRC is right, so it is a real address and not damage; the number returned
// lies above Last, which tells the caller that it is not from this series.
TEST(SerialLayoutTest, a_mac_address_under_another_prefix_reads_as_valid_outside_the_range) {
    const SerialLayout ours = Mac(0x021A2BC, 28, 1, 0xFFFFF);
    const SerialLayout theirs = Mac(0x021A2BD, 28, 1, 0xFFFFF);
    const SerialReading reading = Read(ours, EepromWith(ours, EncodeSerial(theirs, 0x12345)));
    ASSERT_EQ(reading.What, Kind::kValid);
    EXPECT_GT(reading.Number, ours.Last);
    // The number keeps the foreign prefix: shown or encoded with our own layout, it gives back the
    // very address that was read.
    EXPECT_EQ(SerialText(ours, reading.Number), "02:1A:2B:D1:23:45");
    EXPECT_EQ(EncodeSerial(ours, reading.Number), EncodeSerial(theirs, 0x12345));
    // Without a check it is no number of the series at all.
    const SerialLayout unchecked = Mac(0x021A2BC, 28, 1, 0xFFFFF, SerialCheck::kNone);
    // Without a CRC the range alone decides, and this number lies outside it.
    EXPECT_EQ(Read(unchecked, EepromWith(unchecked, EncodeSerial(theirs, 0x12345))).What,
              Kind::kDamaged);
}

// Each call passes the EEPROM sizes to be served, and gets one text for each size that is too
// small and one if the bytes cross a multiple of 32. An empty list means that the layout fits.
TEST(SerialLayoutTest, a_layout_must_lie_in_one_32_byte_block_of_every_eeprom) {
    SerialLayout layout = Layout(SerialFormat::kBinary, 4, 1, 9);  // 6 bytes with the check
    layout.Address = 0x1A;                                         // 0x1A to 0x1F
    EXPECT_THAT(SerialLayoutProblems(layout, {256, 512}), ElementsAre());
    layout.Address = 0x1E;  // 0x1E to 0x23
    EXPECT_THAT(SerialLayoutProblems(layout, {256}),
                ElementsAre(HasSubstr("0x1E to 0x23 cross the 32-byte block boundary at 0x20")));
    layout.Address = 0xFA;  // 0xFA to 0xFF: the last bytes of the smaller EEPROM
    EXPECT_THAT(SerialLayoutProblems(layout, {256, 512}), ElementsAre());
    layout.Address = 0x1FA;
    // The sizes come unsorted and 256 comes twice, yet the problem is reported once. 0x1FF is the
    // last byte of 512, so the two larger sizes raise nothing.
    EXPECT_THAT(SerialLayoutProblems(layout, {512, 256, 2048, 256}),
                ElementsAre(HasSubstr("0x1FA to 0x1FF lie outside an EEPROM of 256 bytes")));
    layout.Address = 0x1FC;
    // One address can have several problems, and all are reported: 0x1FC to 0x201 lies beyond 256
    // bytes, runs over the end of 512, and crosses the boundary at 0x200. The size of 2048 holds
    // it and adds no text of its own.
    EXPECT_THAT(SerialLayoutProblems(layout, {256, 512, 2048}),
                ElementsAre(HasSubstr("outside an EEPROM of 256 bytes"),
                            HasSubstr("0x1FC to 0x201 lie outside an EEPROM of 512 bytes"),
                            HasSubstr("cross the 32-byte block boundary at 0x200")));
}

}  // namespace
}  // namespace ostra::catalog
