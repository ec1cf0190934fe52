/*
 * Feeds short HEX texts to ParseIntelHex and checks what it stores, what it returns and how it
 * fails. HexLoads compares the whole image after a successful parse, and HexFails looks only at
 * the error code. The HexCapacity tests pass a capacity smaller than the buffer, to see that
 * nothing past it is touched and what remains in the buffer after an error.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "programmer/IntelHexParser.h"
#include "programmer/ProgError.h"
#include "programmer/RavaRava.h"

namespace ostra {
namespace {

struct LoadCase {
    const char* Name;
    const char* Text;
    // The highest address stored plus one, not the number of bytes: two bytes at 0x10 and 0x11
    // give 18.
    int32_t Size;
    // Addresses not listed here must read 0xFF after loading.
    std::vector<std::pair<uint32_t, uint8_t>> Bytes;  // address, value after loading
};

std::ostream& operator<<(std::ostream& out, const LoadCase& c) {
    return out << c.Name;
}

class HexLoads : public testing::TestWithParam<LoadCase> {};

TEST_P(HexLoads, stores_each_byte_at_its_address_and_gives_the_highest_end) {
    const LoadCase& c = GetParam();
    // Starts as zeros, so the 0xFF expected between the records can come only from the parser
    // blanking the image itself.
    std::vector<uint8_t> image(kFlashImageSize, 0x00);
    EXPECT_EQ(ParseIntelHex(c.Text, image.data(), kFlashImageSize), c.Size);
    std::vector<uint8_t> expected(kFlashImageSize, 0xFF);
    for (const auto& [address, value] : c.Bytes) {
        expected[address] = value;
    }
    for (std::size_t i = 0; i < image.size(); ++i) {
        // Stops at the first difference, which names the address; going on could report up to
        // 262144 failures.
        ASSERT_EQ(image[i], expected[i]) << "at address " << i;
    }
}

// A segment base counts times 16 and a linear base times 65536, so 0x1000 and 0x0001 both mean
// 0x10000. The latest base record replaces the one before: linear 3 followed by segment 0x1000
// gives 0x10000, not the sum 0x40000. An offset is simply added to the base, so the byte after
// 0xFFFF lands at 0x10000. The size is the maximum over all records, whatever their order, and a
// record without data does not raise it. Reading goes on after an end record, and none is
// required.
INSTANTIATE_TEST_SUITE_P(
    Rules, HexLoads,
    testing::Values(
        LoadCase{"data_record", ":02001000AABB89\n", 18, {{0x10, 0xAA}, {0x11, 0xBB}}},
        LoadCase{"segment_base_moves_following_data",
                 ":020000021000EC\n:0100000055AA\n",
                 0x10001,
                 {{0x10000, 0x55}}},
        LoadCase{"segment_base_reaches_the_last_byte",
                 ":020000023000CC\n:01FFFF00778A\n",
                 kFlashImageSize,
                 {{0x3FFFF, 0x77}}},
        LoadCase{"linear_base_moves_following_data",
                 ":020000040001F9\n:0100000055AA\n",
                 0x10001,
                 {{0x10000, 0x55}}},
        LoadCase{"segment_after_linear_base_wins",
                 ":020000040003F7\n:020000021000EC\n:0100000055AA\n",
                 0x10001,
                 {{0x10000, 0x55}}},
        LoadCase{"linear_after_segment_base_wins",
                 ":020000021000EC\n:020000040003F7\n:0100000055AA\n",
                 0x30001,
                 {{0x30000, 0x55}}},
        LoadCase{"offset_runs_on_past_64_KiB_without_wrapping",
                 ":02FFFF001234BA\n",
                 0x10001,
                 {{0xFFFF, 0x12}, {0x10000, 0x34}}},
        LoadCase{"records_in_any_order_give_the_highest_end",
                 ":01010000C33B\n:02001000AABB89\n",
                 0x101,
                 {{0x100, 0xC3}, {0x10, 0xAA}, {0x11, 0xBB}}},
        LoadCase{"overlapping_records_last_write_stands",
                 ":0400200001020304D2\n:020022000909CA\n",
                 0x24,
                 {{0x20, 1}, {0x21, 2}, {0x22, 9}, {0x23, 9}}},
        LoadCase{"data_after_the_end_record_is_still_loaded",
                 ":00000001FF\n:02001000AABB89\n",
                 18,
                 {{0x10, 0xAA}, {0x11, 0xBB}}},
        LoadCase{"no_end_record_and_no_final_line_break",
                 ":0400200001020304D2\n:01010000C33B",
                 0x101,
                 {{0x20, 1}, {0x21, 2}, {0x22, 3}, {0x23, 4}, {0x100, 0xC3}}},
        LoadCase{"lower_case_digits", ":02001000aabb89\n", 18, {{0x10, 0xAA}, {0x11, 0xBB}}},
        LoadCase{"record_broken_over_lines_between_fields",
                 ":0200\r\n1000AABB89\r\n",
                 18,
                 {{0x10, 0xAA}, {0x11, 0xBB}}},
        LoadCase{
            "blanks_before_fields", ": 02 00 10 00\tAA BB 89", 18, {{0x10, 0xAA}, {0x11, 0xBB}}},
        LoadCase{"text_between_records_is_ignored",
                 "firmware 1.2\r\n:02001000AABB89 trailing words\r\n:00000001FF\r\n",
                 18,
                 {{0x10, 0xAA}, {0x11, 0xBB}}},
        LoadCase{"start_address_and_unknown_records_are_passed_over_unchecked",
                 ":0400000500000102FF\n:0400000300000102F6\n:0100000700F8\n:02001000AABB89\n",
                 18,
                 {{0x10, 0xAA}, {0x11, 0xBB}}},
        LoadCase{"empty_text_gives_a_blank_image", "", 0, {}},
        LoadCase{"empty_data_records_do_not_count", ":00010000FF\n:00000001FF\n", 0, {}}),
    [](const auto& info) { return std::string(info.param.Name); });

// A text that must not load, with the code of the EProgError it raises.
struct FailCase {
    const char* Name;
    const char* Text;
    int32_t Code;
};

std::ostream& operator<<(std::ostream& out, const FailCase& c) {
    return out << c.Name;
}

class HexFails : public testing::TestWithParam<FailCase> {};

// Turns the exception into a value that can be compared; nullopt means the text was parsed without
// an error. Exceptions of other types pass through. The image keeps whatever was stored before the
// error, which the last HexCapacity test looks at.
std::optional<int32_t> ErrorCodeOf(const std::string& text, uint8_t* image, int32_t capacity) {
    try {
        ParseIntelHex(text, image, capacity);
    } catch (const EProgError& error) {
        return error.Code;
    }
    return std::nullopt;
}

TEST_P(HexFails, raises_its_error_code) {
    std::vector<uint8_t> image(kFlashImageSize);
    // An empty optional equals no code, so a text that loads by mistake fails here too.
    EXPECT_EQ(ErrorCodeOf(GetParam().Text, image.data(), kFlashImageSize), GetParam().Code);
}

// Records cut short and fields that are no hexadecimal number share kBadChecksum with wrong sums.
// A field is exactly two digits: blanks may stand before it, but "A " inside the data fails, and
// so does a 0x prefix. The range cases sit right at the limit: segment 0x4000 and linear 0x0004
// both start at 0x40000, and the two bytes from 0x3FFFF fit only by half.
INSTANTIATE_TEST_SUITE_P(
    Rules, HexFails,
    testing::Values(FailCase{"data_checksum_one_off", ":02001000AABB88\n", kBadChecksum},
                    FailCase{"segment_checksum_one_off", ":020000021000ED\n", kBadChecksum},
                    FailCase{"linear_checksum_one_off", ":020000040001F8\n", kBadChecksum},
                    FailCase{"data_beyond_a_segment_base", ":020000024000BC\n:0100000011EE\n",
                             kAddressOutOfRange},
                    FailCase{"data_beyond_a_linear_base", ":020000040004F6\n:0100000055AA\n",
                             kAddressOutOfRange},
                    FailCase{"record_running_past_the_last_byte",
                             ":020000023000CC\n:02FFFF001234BA\n", kAddressOutOfRange},
                    FailCase{"cut_in_the_header", ":0200", kBadChecksum},
                    FailCase{"cut_in_the_data", ":02001000AA", kBadChecksum},
                    FailCase{"cut_before_the_checksum", ":02001000AABB", kBadChecksum},
                    FailCase{"cut_in_the_checksum", ":02001000AABB8", kBadChecksum},
                    // Missing bytes read as zeros would make this sum fit.
                    FailCase{"cut_before_a_zero_checksum", ":01000000FF", kBadChecksum},
                    FailCase{"cut_in_a_segment_record", ":020000021000", kBadChecksum},
                    FailCase{"cut_short_by_the_next_record", ":02001000AA\n:00000001FF\n",
                             kBadChecksum},
                    FailCase{"letter_in_the_data", ":02001000AXBB89\n", kBadChecksum},
                    FailCase{"letter_in_the_count", ":0G001000AABB89\n", kBadChecksum},
                    FailCase{"single_digit_field", ":02001000A BB89\n", kBadChecksum},
                    FailCase{"prefixed_field", ":0x02001000AABB89\n", kBadChecksum}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(HexCapacity, nothing_is_written_outside_the_capacity) {
    // The buffer is twice the capacity passed below, so a write past the limit would show up in
    // its second half.
    std::vector<uint8_t> image(32, 0x00);
    // Address 0x0F is the last one allowed with a capacity of 16. The blanking has to respect the
    // capacity as well: byte 14 turns 0xFF while bytes 16 and 31 keep their zeros.
    EXPECT_EQ(ParseIntelHex(":01000F00AB45\n", image.data(), 16), 16);
    EXPECT_EQ(image[14], 0xFF);
    EXPECT_EQ(image[15], 0xAB);
    EXPECT_EQ(image[16], 0x00);
    EXPECT_EQ(image[31], 0x00);
}

TEST(HexCapacity, the_first_byte_at_the_capacity_raises_after_the_bytes_before_it_are_stored) {
    std::vector<uint8_t> image(32, 0x00);
    // The range is checked byte by byte: 0xAB goes to address 15 and 0xCD, meant for 16, raises
    // the error. Nothing is rolled back, so after a failure the buffer is neither the old image
    // nor a complete new one.
    EXPECT_EQ(ErrorCodeOf(":02000F00ABCD77\n", image.data(), 16), kAddressOutOfRange);
    EXPECT_EQ(image[15], 0xAB);
    EXPECT_EQ(image[16], 0x00);
}

}  // namespace
}  // namespace ostra
