/*
 * Sends the simulated programmer single command bytes and compares its answers with those
 * expected, with and without injected faults. Faults are set on the programmer before the bytes
 * they affect, and several are placed by a count of bytes received, so each test depends on
 * exactly how many bytes it has sent. The programmer also remembers a partly received command
 * between calls to Send. What a command really did is checked on the chip behind it, not only by
 * the answer.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sim/ProgrammerSim.h"
#include "sim/SimDriving.h"

namespace ostra::sim {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Bytes = std::vector<uint8_t>;

// The programmer driven byte by byte, as the wire would.
class ProgrammerSimTest : public ::testing::Test, protected ProgrammerDriver {
  protected:
    // The default argument lets TEST_F build the fixture without arguments.
    explicit ProgrammerSimTest(const char* chip = "ATmega644P") : ProgrammerDriver(chip) {}
};

TEST_F(ProgrammerSimTest, read_corruption_spoils_only_its_block_for_k_reads_then_reads_clean) {
    std::vector<uint8_t>& flash = programmer.Target().Flash();
    std::vector<uint8_t>& eeprom = programmer.Target().Eeprom();
    for (std::size_t i = 0; i < flash.size(); ++i) {
        flash[i] = static_cast<uint8_t>(i * 7 + 1);
    }
    // EEPROM gets the same bytes as the start of the flash, so flashAt gives the expected block
    // for either memory.
    std::copy_n(flash.begin(), eeprom.size(), eeprom.begin());
    auto flashAt = [&](uint32_t address) {
        return Bytes(flash.begin() + address, flash.begin() + address + 32);
    };
    // Needed before the reads, since the chip reads blank outside programming mode.
    EnterProgrammingMode();
    // The block at 0x40 is spoiled for two reads, so the third one below must be right.
    programmer.CorruptReads({ReadCorruption::Memory::kFlash, 0x40, 2});

    // Other blocks and the other memory neither show the fault nor use up its attempts.
    EXPECT_EQ(ReadFlash(0x60), flashAt(0x60));
    EXPECT_EQ(ReadEeprom(0x40), flashAt(0x40));
    EXPECT_NE(ReadFlash(0x40), flashAt(0x40));
    EXPECT_NE(ReadFlash(0x40), flashAt(0x40));
    EXPECT_EQ(ReadFlash(0x40), flashAt(0x40));
}

TEST_F(ProgrammerSimTest, the_line_goes_dead_after_exactly_n_received_bytes) {
    programmer.Fault().DeadAfter = 8;
    EnterProgrammingMode();  // seven bytes
    // This is the eighth byte, the last to get through: it is still answered, and it ends
    // programming mode. That lets the check at the end show that the second attempt to enter never
    // reached the chip.
    EXPECT_THAT(Send({'D'}), ElementsAre('D'));
    EXPECT_FALSE(programmer.Target().InProgrammingMode());

    EXPECT_THAT(Send({'V'}), IsEmpty());
    // Nothing gets through any more, so nothing is carried out either.
    Send({'L', 'I', 0xAC, 0x53, 0x00, 0x00, 0x00});
    EXPECT_FALSE(programmer.Target().InProgrammingMode());
}

TEST_F(ProgrammerSimTest, garbage_follows_the_answer_to_the_byte_that_triggers_it) {
    programmer.Fault().GarbageAfter = 2;
    programmer.Fault().Garbage = {0xAA, 0xBB};
    EXPECT_THAT(Send({'H'}), ElementsAre('H'));
    // V is the second byte received. The garbage waits until its whole answer is out, and comes
    // only once.
    EXPECT_THAT(Send({'V'}), ElementsAre('V', 1, 3, 0xAA, 0xBB));
    EXPECT_THAT(Send({'V'}), ElementsAre('V', 1, 3));
}

TEST_F(ProgrammerSimTest, a_silent_programmer_answers_nothing_yet_a_bad_echo_spoils_only_echoes) {
    programmer.Fault().BadEcho = true;
    for (uint8_t command : {'V', 'H', 'L', 'E', 'P', 'D', 'I', 't', 'R', 'r', 'W', 'w', 'S'}) {
        // Most of these commands wait for parameters; without the reset the next letter would be
        // taken as one. The fault itself outlasts the reset.
        programmer.Reset();
        Bytes answer = Send({command});
        ASSERT_FALSE(answer.empty()) << command;
        EXPECT_NE(answer[0], command) << command;
    }
    programmer.Reset();
    const Bytes version = Send({'V'});
    EXPECT_THAT(Bytes(version.begin() + 1, version.end()), ElementsAre(1, 3));

    // Clears the bad echo, so that silence is tested alone.
    programmer.Fault() = Faults{};
    programmer.Fault().Silent = true;
    EXPECT_THAT(Send({'V'}), IsEmpty());
    EXPECT_THAT(Send({'I', 0x30, 0x00, 0x01, 0x00, 0x00}), IsEmpty());
}

TEST_F(ProgrammerSimTest, a_bad_echo_from_a_position_spoils_only_later_command_echoes) {
    programmer.Fault().BadEchoAfter = 3;
    // Bytes 1 to 3 are echoed rightly; byte 4 is a parameter of "t", which has no echo.
    EXPECT_THAT(Send({'H', 'L', 't', 0x00}), ElementsAre('H', 'L', 't'));
    // The second parameter byte completes "t": 0x00 0x64 is 100, high byte first, as the port time
    // below confirms.
    EXPECT_THAT(Send({0x64}), IsEmpty());
    const Bytes version = Send({'V'});
    ASSERT_EQ(version.size(), 3u);
    // V is the sixth byte, past the limit of 3, so its echo is spoiled but the version after it is
    // not.
    EXPECT_NE(version[0], 'V');
    EXPECT_THAT(Bytes(version.begin() + 1, version.end()), ElementsAre(1, 3));
    EXPECT_THAT(programmer.PortTimes(), ElementsAre(100));
}

TEST_F(ProgrammerSimTest, a_reset_drops_a_half_received_command) {
    // "W" still lacks the rest of its parameters here, so without the reset V would be swallowed
    // as the next one.
    EXPECT_THAT(Send({'W', 0x00, 0x01}), ElementsAre('W'));
    programmer.Reset();
    EXPECT_THAT(Send({'V'}), ElementsAre('V', 1, 3));
}

TEST_F(ProgrammerSimTest, block_commands_take_as_many_data_bytes_as_their_count_says) {
    EnterProgrammingMode();
    // Leaves both memories blank, so the 0xFF after each block proves that no extra byte was
    // written.
    programmer.Target().ChipErase();
    // The count is 3. The closing V checks it from both sides: one data byte too many would
    // swallow V, one too few would leave 0x33 to be read as a command.
    EXPECT_THAT(Send({'w', 0x00, 0x10, 3, 7, 0x11, 0x22, 0x33, 'V'}), ElementsAre('w', 'V', 1, 3));
    // Here the address has three bytes and the count of 2 follows it. The address is in bytes, not
    // words: the data lands at flash 0x20.
    EXPECT_THAT(Send({'W', 0x00, 0x00, 0x20, 2, 4, 127, 0x44, 0x55, 'V'}),
                ElementsAre('W', 'V', 1, 3));
    EXPECT_THAT(Bytes(programmer.Target().Eeprom().begin() + 0x10,
                      programmer.Target().Eeprom().begin() + 0x14),
                ElementsAre(0x11, 0x22, 0x33, 0xFF));
    EXPECT_THAT(Bytes(programmer.Target().Flash().begin() + 0x20,
                      programmer.Target().Flash().begin() + 0x23),
                ElementsAre(0x44, 0x55, 0xFF));
}

}  // namespace
}  // namespace ostra::sim
