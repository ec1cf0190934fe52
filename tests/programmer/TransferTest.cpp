/*
 * Runs whole-memory reads and writes of TRavaRava on simulated chips and checks the commands sent,
 * the progress reports, the retries and the resulting contents. A fixture test has to call
 * SetUpChip first, since the simulator and the link do not exist before that. During a transfer
 * the link calls Record, which collects the reports and can ask for a stop; afterwards the test
 * compares the reports, the command log and the target's memory with the link's images. Data moves
 * in 32-byte blocks, which is where the command counts in the tests come from.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "programmer/RavaRava.h"
#include "support/SimOpener.h"

namespace ostra {
namespace {

using sim::LineEvent;
using sim::ReadCorruption;
using test::SimOpener;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

struct Report {
    int32_t Position, Total;
    ProgressPhase Phase;
    // Lets whole report lists be compared with EXPECT_EQ and single reports be counted with
    // std::count.
    bool operator==(const Report&) const = default;
};

// A link in programming mode on a simulated chip, recording every progress report.
class TransferTest : public ::testing::Test {
  protected:
    void SetUpChip(const std::string& chip) {
        ports = std::make_unique<SimOpener>(chip);
        link = std::make_unique<TRavaRava>(ports.get());
        // The callback is a plain function with a context pointer, so the fixture passes itself
        // along and Record casts it back.
        link->Progress = {&TransferTest::Record, this};
        link->OpenPort("SIM");
        link->ResetProgrammer();
        link->EnterProgrammingMode();
        // Identifies the chip before any transfer: the totals in the reports, such as 512 for the
        // ATmega8's EEPROM, depend on the chip found.
        link->ReadChipType();
        ports->Programmer->Log().Clear();
    }

    static bool Record(void* self, int32_t position, int32_t total, ProgressPhase phase) {
        auto* test = static_cast<TransferTest*>(self);
        test->reports.push_back({position, total, phase});
        // True asks the link to stop. It is returned only for the report whose number equals
        // stopAt, so 1 stops at the first report and an empty stopAt lets the transfer run to its
        // end.
        return test->stopAt && test->reports.size() == *test->stopAt;
    }

    std::size_t CountCommand(char command) {
        const std::string& commands = ports->Log().Commands();
        return static_cast<std::size_t>(std::count(commands.begin(), commands.end(), command));
    }

    // Parameter bytes of every "I" exchange, in order.
    std::vector<std::vector<uint8_t>> Instructions() {
        std::vector<std::vector<uint8_t>> frames;
        for (const LineEvent& event : ports->Log().Events()) {
            // A write of five bytes is taken for instruction parameters, which holds as long as no
            // other command sends exactly five bytes in one write.
            if (event.Type == LineEvent::Kind::kWrite && event.Bytes.size() == 5) {
                frames.push_back(event.Bytes);
            }
        }
        return frames;
    }

    // Changes count bytes of the image and keeps the rest, since SetFlashImage takes a whole
    // image; from + count must stay inside it. Seed 1 gives 0x01, 0x08, 0x0F and so on, modulo
    // 256. The step of 7 makes the 32 values of a block all different, so a filled block is never
    // blank.
    void FillFlashImage(int32_t from, int32_t count, uint8_t seed) {
        std::vector<uint8_t> image(link->FlashImage().begin(), link->FlashImage().end());
        for (int32_t i = 0; i < count; ++i) {
            image[from + i] = static_cast<uint8_t>(seed + i * 7);
        }
        link->SetFlashImage(image);
    }

    std::unique_ptr<SimOpener> ports;
    std::unique_ptr<TRavaRava> link;
    std::vector<Report> reports;
    std::optional<std::size_t> stopAt;
};

TEST_F(TransferTest, reading_512_bytes_of_eeprom_reports_every_block_and_sends_16_reads) {
    SetUpChip("ATmega8");
    for (int i = 0; i < 512; ++i) {
        ports->Target().Eeprom()[i] = static_cast<uint8_t>(i * 3);
    }
    link->ReadEeprom();

    std::vector<Report> expected;
    for (int32_t position = 0; position < 512; position += 32) {
        // 512 / 32 gives 16 reports, at 0, 32 and so on up to 480; the end is reported separately
        // as 1 of 1.
        expected.push_back({position, 512, kEepromReadRunning});
    }
    expected.push_back({1, 1, kEepromReadEnded});
    EXPECT_EQ(reports, expected);
    EXPECT_EQ(CountCommand('r'), 16u);
    EXPECT_TRUE(std::equal(ports->Target().Eeprom().begin(), ports->Target().Eeprom().end(),
                           link->EepromImage().begin()));
}

TEST_F(TransferTest, a_blank_eeprom_image_sends_nothing_but_reports_every_position) {
    SetUpChip("ATmega8");
    // Images have a fixed size whatever the chip; the reports show that only the chip's 512 bytes
    // are gone through.
    link->SetEepromImage(std::vector<uint8_t>(kEepromImageSize, 0xFF));
    link->WriteEeprom();
    EXPECT_TRUE(ports->Log().Sent().empty());
    ASSERT_EQ(reports.size(), 17u);
    // Index 15 is the last block, 15 * 32 = 480. Skipped blocks are still reported, so progress
    // runs on evenly.
    EXPECT_EQ(reports[15], (Report{480, 512, kEepromProgramRunning}));
    EXPECT_EQ(reports.back(), (Report{1, 1, kEepromProgramEnded}));
}

TEST_F(TransferTest, eeprom_written_after_an_erase_reads_back_equal) {
    SetUpChip("ATmega8");
    // Blank blocks are not sent, so they keep what the chip held. Only after an erase does the
    // chip match the image there.
    link->EraseChip();
    std::vector<uint8_t> eeprom(kEepromImageSize, 0xFF);
    eeprom[0] = 0x00;
    eeprom[100] = 0x42;
    link->SetEepromImage(eeprom);
    link->WriteEeprom();
    EXPECT_EQ(ports->Target().Eeprom()[0], 0x00);
    EXPECT_EQ(ports->Target().Eeprom()[100], 0x42);
    // Byte 0 lies in the first block and byte 100 in the one from 96 to 127; the other 14 blocks
    // are blank and cost no command.
    EXPECT_EQ(CountCommand('w'), 2u);
}

TEST_F(TransferTest, a_block_failing_nine_times_passes_and_the_next_block_gets_a_fresh_budget) {
    SetUpChip("ATmega8");
    link->EraseChip();
    link->SetEepromImage(std::vector<uint8_t>(kEepromImageSize, 0x11));
    // The arguments are the memory, the block's address and the number of reads to spoil. A block
    // gets ten tries, so nine bad reads just pass; a budget shared with the block at 32 would run
    // out.
    ports->Programmer->CorruptReads({ReadCorruption::Memory::kEeprom, 0, 9});
    ports->Programmer->CorruptReads({ReadCorruption::Memory::kEeprom, 32, 9});
    EXPECT_NO_THROW(link->WriteEeprom());
    // Retries report the same position again.
    EXPECT_EQ(std::count(reports.begin(), reports.end(), Report{0, 512, kEepromProgramRunning}),
              10);
}

TEST_F(TransferTest, an_eeprom_block_failing_ten_times_is_an_eeprom_programming_error) {
    SetUpChip("ATmega8");
    link->EraseChip();
    link->SetEepromImage(std::vector<uint8_t>(kEepromImageSize, 0x11));
    ports->Programmer->CorruptReads({ReadCorruption::Memory::kEeprom, 64, 10});
    EXPECT_EQ(test::LinkErrorCodeOf([&] { link->WriteEeprom(); }), kEepromProgramError);
    // The dump of written and read bytes belongs to flash errors; an EEPROM failure leaves the log
    // empty.
    EXPECT_TRUE(link->MismatchLog().empty());
}

TEST_F(TransferTest, a_stop_at_the_first_report_aborts_before_any_block_is_sent) {
    const std::vector<std::pair<const char*, std::function<void(TRavaRava&)>>> transfers = {
        {"ReadEeprom", [](TRavaRava& l) { l.ReadEeprom(); }},
        {"WriteEeprom", [](TRavaRava& l) { l.WriteEeprom(); }},
        {"ReadFlash", [](TRavaRava& l) { l.ReadFlash(); }},
        {"WriteFlash", [](TRavaRava& l) { l.WriteFlash(); }},
    };
    for (const auto& [name, transfer] : transfers) {
        SetUpChip("ATmega8");
        // Non-blank images matter here: a blank one would send nothing even without the stop, and
        // the empty log would prove nothing.
        link->SetEepromImage(std::vector<uint8_t>(kEepromImageSize, 0x00));
        link->SetFlashImage(std::vector<uint8_t>(kFlashImageSize, 0x00));
        // Reports of the previous round have to go, or the first report of this one would be
        // number 2 and never equal stopAt.
        reports.clear();
        stopAt = 1;
        // clang 14 cannot capture a structured binding in a lambda; an init-capture names it.
        EXPECT_EQ(test::LinkErrorCodeOf([&, &run = transfer] { run(*link); }), kAborted) << name;
        EXPECT_TRUE(ports->Log().Sent().empty()) << name;
    }
}

TEST_F(TransferTest, a_page_of_128_bytes_costs_four_loads_one_page_write_and_four_reads) {
    SetUpChip("ATmega64");
    link->EraseChip();
    ports->Programmer->Log().Clear();
    link->SetFlashImage(std::vector<uint8_t>(kFlashImageSize, 0xFF));
    FillFlashImage(0x100, 128, 1);
    link->WriteFlash();

    // 128 / 32 = 4, so the page takes four loads, one page write and four reads to verify. The
    // other 511 pages are blank and send nothing.
    EXPECT_EQ(ports->Log().Commands(), "WWWWSRRRR");
    EXPECT_TRUE(Instructions().empty());  // no extended address below 128 KiB
    // Flash writing reports once per page, blank or not: 512 pages and the end.
    EXPECT_EQ(reports.size(), 65536u / 128 + 1);
    EXPECT_EQ(reports[1], (Report{128, 65536, kFlashProgramRunning}));
    EXPECT_TRUE(std::equal(link->FlashImage().begin(), link->FlashImage().begin() + 65536,
                           ports->Target().Flash().begin()));
}

TEST_F(TransferTest, the_atmega2560_gets_the_extended_address_before_each_page_write) {
    SetUpChip("ATmega2560");
    link->EraseChip();
    ports->Programmer->Log().Clear();
    link->SetFlashImage(std::vector<uint8_t>(kFlashImageSize, 0xFF));
    FillFlashImage(0x1FF80, 0x100, 9);  // the last page below 128 KiB and the first above
    link->WriteFlash();

    EXPECT_EQ(ports->Log().Commands(), "WWWWISRRRRWWWWISRRRR");
    // The third byte carries the word address above 16 bits. Byte 0x1FF80 is word 0xFFC0, giving
    // 0; byte 0x20000 is word 0x10000, giving 1.
    EXPECT_THAT(Instructions(), ElementsAre(ElementsAre(0x4D, 0x00, 0x00, 0x00, 0x00),
                                            ElementsAre(0x4D, 0x00, 0x01, 0x00, 0x00)));
    EXPECT_TRUE(std::equal(link->FlashImage().begin(), link->FlashImage().end(),
                           ports->Target().Flash().begin()));
}

TEST_F(TransferTest, a_chip_with_page_size_one_is_written_block_by_block) {
    SetUpChip("AT90S8515");
    link->EraseChip();
    ports->Programmer->Log().Clear();
    link->SetFlashImage(std::vector<uint8_t>(kFlashImageSize, 0xFF));
    FillFlashImage(0x40, 40, 3);  // two blocks: 0x40 and 0x60
    link->WriteFlash();

    // The 40 bytes from 0x40 to 0x67 fill one block and eight bytes of the next. Without pages
    // there is no 'S'; each block is verified right after its write.
    EXPECT_EQ(ports->Log().Commands(), "WRWR");
    std::vector<uint8_t> firstWrite;
    for (const LineEvent& event : ports->Log().Events()) {
        if (event.Type == LineEvent::Kind::kWrite) {
            // Joins the writes, so the check does not depend on how the link splits a command into
            // pieces. The address follows 'W' as three bytes, highest first, and is a byte
            // address: 0x40, not word 0x20.
            firstWrite.insert(firstWrite.end(), event.Bytes.begin(), event.Bytes.end());
            if (firstWrite.size() >= 8) {
                break;
            }
        }
    }
    EXPECT_THAT(std::vector<uint8_t>(firstWrite.begin(), firstWrite.begin() + 7),
                ElementsAre('W', 0x00, 0x00, 0x40, 32, 4, 127));
    EXPECT_TRUE(std::equal(link->FlashImage().begin(), link->FlashImage().begin() + 8192,
                           ports->Target().Flash().begin()));
}

TEST_F(TransferTest, a_flash_mismatch_in_the_third_piece_of_a_page_dumps_that_piece) {
    SetUpChip("ATmega64");
    link->EraseChip();
    link->SetFlashImage(std::vector<uint8_t>(kFlashImageSize, 0xFF));
    FillFlashImage(0x100, 128, 0x20);
    // The page starts at 0x100, so its pieces are 0x100, 0x120 and 0x140. Ten bad reads use up all
    // the tries.
    ports->Programmer->CorruptReads({ReadCorruption::Memory::kFlash, 0x140, 10});
    EXPECT_EQ(test::LinkErrorCodeOf([&] { link->WriteFlash(); }), kFlashProgramError);

    // The dump holds this one piece, not the page, and appears once although ten tries failed: a
    // heading and two rows of 16 bytes for each side.
    std::vector<std::string> expected = {"Written at Address 0x00000140"};
    auto bytesLine = [](const std::vector<uint8_t>& bytes) {
        std::string line;
        // Two hex digits, a space and the terminator. The space also follows the last byte of a
        // row, which the final check pins down.
        char item[4];
        for (uint8_t b : bytes) {
            std::snprintf(item, sizeof item, "%02X ", b);
            line += item;
        }
        return line;
    };
    std::vector<uint8_t> written(link->FlashImage().begin() + 0x140,
                                 link->FlashImage().begin() + 0x160);
    std::vector<uint8_t> read = written;
    // The simulator spoils a read by flipping these bits in its first byte.
    read[0] ^= 0x5A;
    expected.push_back(bytesLine({written.begin(), written.begin() + 16}));
    expected.push_back(bytesLine({written.begin() + 16, written.end()}));
    expected.push_back("Read from Address 0x00000140");
    expected.push_back(bytesLine({read.begin(), read.begin() + 16}));
    expected.push_back(bytesLine({read.begin() + 16, read.end()}));
    EXPECT_THAT(link->MismatchLog(), ElementsAreArray(expected));
    EXPECT_EQ(link->MismatchLog()[1].back(), ' ');
}

TEST_F(TransferTest, flash_written_without_an_erase_fails_verification_like_a_real_chip) {
    SetUpChip("ATmega8");
    // Programming flash can only turn ones into zeros. A chip full of 0x00 therefore reads back
    // zeros whatever is written, and the page is tried ten times in vain.
    std::fill(ports->Target().Flash().begin(), ports->Target().Flash().end(), 0x00);
    link->SetFlashImage(std::vector<uint8_t>(kFlashImageSize, 0xFF));
    FillFlashImage(0, 32, 0x80);
    EXPECT_EQ(test::LinkErrorCodeOf([&] { link->WriteFlash(); }), kFlashProgramError);
    EXPECT_EQ(CountCommand('S'), 10u);
}

TEST_F(TransferTest, reading_flash_gives_the_chip_contents_and_the_flash_size) {
    SetUpChip("ATmega48");
    for (std::size_t i = 0; i < ports->Target().Flash().size(); ++i) {
        // Mixing in the high byte makes 256-byte stretches differ: 0x005 gives 0x05 but 0x105
        // gives 0x04, so a wrong upper address byte shows up.
        ports->Target().Flash()[i] = static_cast<uint8_t>(i ^ (i >> 8));
    }
    EXPECT_EQ(link->ReadFlash(), 4096);
    EXPECT_TRUE(std::equal(ports->Target().Flash().begin(), ports->Target().Flash().end(),
                           link->FlashImage().begin()));
    EXPECT_EQ(reports.back(), (Report{1, 1, kFlashReadEnded}));
    EXPECT_EQ(CountCommand('R'), 4096u / 32);
}

TEST(IsBlankTest, only_all_ff_is_blank_and_nothing_is_blank) {
    std::vector<uint8_t> bytes(32, 0xFF);
    // An empty range counts as blank.
    EXPECT_TRUE(TRavaRava::IsBlank(bytes.data(), 0));
    EXPECT_TRUE(TRavaRava::IsBlank(bytes.data(), 32));
    for (std::size_t i : {0u, 17u, 31u}) {
        // Restores the previous position, so that exactly one byte differs, by a single bit, at
        // the start, in the middle or at the end.
        bytes.assign(32, 0xFF);
        bytes[i] = 0xFE;
        EXPECT_FALSE(TRavaRava::IsBlank(bytes.data(), 32)) << i;
    }
}

}  // namespace
}  // namespace ostra
