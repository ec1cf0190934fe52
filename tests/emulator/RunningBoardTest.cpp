// The board around the simulated chip, on handed time: it runs only while the chip is out of
// programming mode, from the fuses' start, and the EEPROM its firmware writes is the chip's.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "emulator/RunningBoard.h"
#include "programmer/FirmwareLoader.h"
#include "programmer/Instructions.h"
#include "sim/ProgrammerSim.h"

namespace ostra::emulator {
namespace {

using namespace std::chrono_literals;

std::string Firmware(const std::string& name) {
    return std::string(OSTRA_TEST_FIRMWARE) + "/" + name + ".hex";
}

class RunningBoardTest : public ::testing::Test {
  protected:
    RunningBoardTest()
        : programmer_(*FindChipByName("ATmega644P")),
          board_(programmer_.Target(), *FindCoreChip("ATmega644P"), 16'000'000,
                 [this](uint8_t byte) { console_.push_back(static_cast<char>(byte)); }) {
        Load("atmega644p-1.0");
        auto& eeprom = programmer_.Target().Eeprom();
        std::fill(eeprom.begin(), eeprom.end(), 0xFF);
        eeprom[0] = 0xDE;
        eeprom[1] = 0xAD;
        eeprom[2] = 0xBE;
        eeprom[3] = 0xEF;
        eeprom[4] = 0x00;
        programmer_.Target().Fuses() = {0xE2, 0xD9, 0xFD};  // 8 MHz inside, no boot reset
    }

    void Load(const std::string& name) {
        auto& flash = programmer_.Target().Flash();
        std::fill(flash.begin(), flash.end(), 0xFF);
        ASSERT_GT(LoadHexFile(Firmware(name), flash.data(), static_cast<int32_t>(flash.size())), 0);
    }

    // The time on the test's own clock: the board sees no other.
    void RunTo(std::chrono::nanoseconds time) {
        now_ = time;
        board_.RunUntil(now_);
    }
    void Follow(int board) { board_.Follow(board, now_); }
    void Send(std::initializer_list<uint8_t> bytes) {
        for (uint8_t byte : bytes) {
            programmer_.Receive(byte);
            Follow(1);
        }
        programmer_.Output().clear();
    }
    void EnterProgrammingMode() {
        Send({'L'});
        const auto& enable = kProgrammingEnable.Bytes;
        Send({'I', enable[0], enable[1], enable[2], enable[3], 0});
        ASSERT_TRUE(programmer_.Target().InProgrammingMode());
    }
    void Type(const std::string& text) {
        for (char c : text) {
            ASSERT_TRUE(board_.SerialInputReady());
            board_.SerialInput(static_cast<uint8_t>(c));
        }
    }

    sim::ProgrammerSim programmer_;
    std::string console_;
    RunningBoard board_;
    std::chrono::nanoseconds now_{0};
};

TEST_F(RunningBoardTest, runs_the_cycles_it_is_handed_and_no_more) {
    Follow(1);
    ASSERT_TRUE(board_.Running());
    EXPECT_EQ(board_.Start().Hertz, 8'000'000u);
    RunTo(0ns);
    RunTo(10us);  // 80 cycles: not even the first byte's time
    EXPECT_EQ(console_, "");
    RunTo(50ms);
    EXPECT_EQ(console_, "Test board firmware 1.0\r\ncalibration DE AD BE EF\r\ncount 00\r\n");
}

TEST_F(RunningBoardTest, programming_mode_holds_the_core_in_reset_and_keeps_what_it_wrote) {
    Follow(1);
    RunTo(50ms);
    Type("count\r");
    RunTo(100ms);
    Type("count\r");
    RunTo(150ms);
    EXPECT_NE(console_.find("count 02"), std::string::npos) << console_;
    EXPECT_EQ(programmer_.Target().Eeprom()[4], 2);

    EnterProgrammingMode();
    EXPECT_FALSE(board_.Running());
    console_.clear();
    RunTo(10s);
    EXPECT_EQ(console_, "");

    // Programming leaves the new firmware; the EEPROM the old one wrote stays the board's.
    Load("atmega644p-2.0");
    Send({'H'});
    ASSERT_TRUE(board_.Running());
    EXPECT_EQ(board_.Starts(), 2u);
    RunTo(11s);
    EXPECT_EQ(console_, "Test board firmware 2.0\r\ncalibration DE AD BE EF\r\ncount 02\r\n");
}

TEST_F(RunningBoardTest, input_faster_than_the_firmware_reads_waits_for_room_and_none_is_lost) {
    Follow(1);
    RunTo(50ms);
    std::string typed;
    for (int i = 0; i < 40; ++i) {
        typed += "count\r";  // 240 bytes: far beyond the receiver's 64
    }
    std::size_t next = 0;
    bool heldBack = false;
    for (auto time = 50ms; next < typed.size() && time < 10s; time += 1ms) {
        while (next < typed.size() && board_.SerialInputReady()) {
            board_.SerialInput(static_cast<uint8_t>(typed[next++]));
        }
        heldBack = heldBack || next < typed.size();
        RunTo(time + 1ms);
    }
    RunTo(now_ + 1s);
    EXPECT_TRUE(heldBack) << "the receiver never said it was full";
    EXPECT_NE(console_.find("count 28\r\n"), std::string::npos) << console_;
    EXPECT_EQ(programmer_.Target().Eeprom()[4], 40);
}

TEST_F(RunningBoardTest, a_board_taken_away_stops_and_the_next_arrives_in_reset) {
    Follow(1);
    RunTo(50ms);
    Type("count\r");
    RunTo(100ms);
    Follow(0);
    EXPECT_FALSE(board_.Running());
    // The next board: its own memories, put in place by the line, and a start from reset.
    programmer_.Target().Eeprom()[4] = 0x07;
    console_.clear();
    Follow(2);
    ASSERT_TRUE(board_.Running());
    RunTo(200ms);
    EXPECT_EQ(console_, "Test board firmware 1.0\r\ncalibration DE AD BE EF\r\ncount 07\r\n");
}

TEST_F(RunningBoardTest, boot_reset_starts_in_the_boot_section_the_fuses_size) {
    Load("atmega644p-boot");
    programmer_.Target().Fuses() = {0xE2, 0xD8, 0xFD};  // BOOTRST, BOOTSZ 00: 0xE000
    Follow(1);
    EXPECT_EQ(board_.Start().Address, 0xE000u);
    // 24000 cycles: the greeting's first line (about 700 cycles a byte), and no more.
    RunTo(3ms);
    EXPECT_EQ(console_.rfind("Test board firmware 2.0-boot\r\n", 0), 0u) << console_;
}

TEST_F(RunningBoardTest, without_boot_reset_the_core_starts_at_zero) {
    Load("atmega644p-boot");
    Follow(1);
    EXPECT_EQ(board_.Start().Address, 0u);
    // The core first runs through 28672 words of erased flash, as the chip does, before it
    // reaches the firmware.
    RunTo(3ms);
    EXPECT_EQ(console_, "");
    RunTo(100ms);
    EXPECT_EQ(console_.rfind("Test board firmware 2.0-boot\r\n", 0), 0u) << console_;
}

TEST_F(RunningBoardTest, a_core_far_behind_the_clock_drops_the_rest) {
    Follow(1);
    RunTo(0ns);
    RunTo(1h);  // one step runs 100 ms at most
    RunTo(1h + 50ms);
    Type("count\r");
    RunTo(1h + 100ms);
    EXPECT_NE(console_.find("count 01"), std::string::npos) << console_;
}

}  // namespace
}  // namespace ostra::emulator
