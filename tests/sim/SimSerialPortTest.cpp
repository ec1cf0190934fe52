/*
 * Checks the simulated serial port, the bank that hands out such ports by name, and the transcript
 * of line events. In the port tests the fixture ties port, programmer and virtual clock together:
 * a test queues bytes or writes commands, calls the port, then compares answers or the clock's
 * exact microseconds. Each bank test builds its own SimulatorBank; opening a port there takes hold
 * of a programmer, and destroying the port lets go of it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <algorithm>

#include "sim/SimSerialPort.h"

namespace ostra::sim {
namespace {

using ::testing::ElementsAre;

// A port to a fresh programmer, with the link's read time-outs.
class SimSerialPortTest : public ::testing::Test {
  protected:
    // The expected times below rest on these values: a read of 4 bytes that gets none costs 1000 +
    // 4 * 1000 = 5000 ms.
    SimSerialPortTest() { port.SetReadTimeouts({1000, 1000, 1000}); }

    std::shared_ptr<ProgrammerSim> programmer =
        std::make_shared<ProgrammerSim>(*FindChipByName("ATmega8"));
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    // Must stay below the two pointers it is built from, because members are initialised in the
    // order of their declaration.
    SimSerialPort port{programmer, clock};
};

TEST_F(SimSerialPortTest, a_read_that_runs_short_costs_its_time_out_in_virtual_time) {
    const struct {
        std::size_t Requested;
        std::size_t Waiting;  // bytes already on the line
        uint64_t Milliseconds;
    } cases[] = {
        {1, 0, 2000}, {4, 0, 5000},   {32, 0, 33000},  // nothing comes: 1000 + 1000 per byte
        {4, 2, 1000}, {32, 31, 1000},                  // the gap after the last byte ends it
        {4, 4, 0},                                     // a complete read costs nothing
    };
    for (const auto& c : cases) {
        // Replaces whatever the case before may have left, so exactly this many bytes wait.
        programmer->Output().assign(c.Waiting, 0x42);
        // The clock runs on from case to case, so each is measured as a difference.
        const uint64_t before = clock->Microseconds;
        uint8_t buffer[64];
        EXPECT_EQ(port.Read(buffer, c.Requested), static_cast<long>(c.Waiting));
        EXPECT_EQ(clock->Microseconds - before, c.Milliseconds * 1000)
            << c.Requested << " asked, " << c.Waiting << " there";
    }
}

TEST_F(SimSerialPortTest, at_a_baud_rate_every_byte_costs_ten_bit_times_in_either_direction) {
    clock->Baud = 115200;
    // 11520 single-byte writes are one second on the wire; rounding per byte must not add up.
    const uint8_t command = 'P';
    // One byte takes 10 / 115200 s, about 86.8 microseconds. Cut to 86 for each byte, the total
    // would be 990,720 instead of 1,000,000.
    for (int i = 0; i < 11520; ++i) {
        port.Write(&command, 1);
    }
    EXPECT_EQ(clock->Microseconds, 1'000'000u);

    uint8_t echoes[11520];
    // As many bytes are waiting as are asked for, so no time-out is added, just one more second of
    // line time.
    EXPECT_EQ(port.Read(echoes, sizeof echoes), 11520);
    EXPECT_EQ(clock->Microseconds, 2'000'000u);
}

TEST_F(SimSerialPortTest, releasing_dtr_after_a_pulse_restarts_the_adapter) {
    // Left unfinished on purpose: without a restart, the 'V' sent later could be taken as the rest
    // of this command.
    const uint8_t halfCommand[] = {'W', 0x00, 0x01};
    port.Write(halfCommand, sizeof halfCommand);
    port.SetDtr(true);
    port.SetDtr(false);
    // Anything the first three bytes left in the queue would otherwise be read ahead of the answer
    // to 'V'.
    port.PurgeReceive();

    const uint8_t version = 'V';
    port.Write(&version, 1);
    uint8_t answer[3] = {};
    EXPECT_EQ(port.Read(answer, 3), 3);
    EXPECT_THAT(answer, ElementsAre('V', 1, 3));
}

TEST_F(SimSerialPortTest, purging_the_receive_queue_drops_answers_not_yet_read) {
    const uint8_t version = 'V';
    port.Write(&version, 1);
    port.PurgeReceive();
    uint8_t answer[3];
    EXPECT_EQ(port.Read(answer, 3), 0);
}

TEST(SimulatorBankTest, each_chip_has_one_programmer_held_by_one_open_port_at_a_time) {
    SimulatorBank bank;
    OpenResult first = bank.Open("SIM:ATmega8");
    ASSERT_TRUE(first.Port);
    // Upper and lower case make no difference, and a refused attempt leaves the first holder in
    // place, as the next rounds show.
    for (const char* name : {"SIM:ATmega8", "sim:atmega8", "Sim:ATMEGA8"}) {
        OpenResult again = bank.Open(name);
        EXPECT_FALSE(again.Port) << name;
        EXPECT_EQ(again.Failure, OpenFailure::kInUse) << name;
    }
    // Another chip is another programmer; "SIM" alone is the ATmega644P.
    OpenResult other = bank.Open("SIM:ATmega2560");
    EXPECT_TRUE(other.Port);
    OpenResult plain = bank.Open("SIM");
    ASSERT_TRUE(plain.Port);
    EXPECT_EQ(bank.Open("SIM:atmega644p").Failure, OpenFailure::kInUse);

    // Destroying the port is what frees the programmer. The port opened on the next line is a
    // temporary and closes again with that statement.
    first.Port.reset();
    EXPECT_TRUE(bank.Open("sim:ATmega8").Port);
}

TEST(SimulatorBankTest, a_chip_keeps_its_memory_from_one_port_to_the_next) {
    SimulatorBank bank;
    bank.Programmer("SIM:ATmega8")->Target().Eeprom()[7] = 0x07;
    // Opens and closes a port in one statement; the byte set before must outlive it.
    bank.Open("SIM:ATmega8").Port.reset();
    EXPECT_EQ(bank.Programmer("sim:ATMEGA8")->Target().Eeprom()[7], 0x07);
}

TEST(SimulatorBankTest, names_that_are_no_simulator_or_no_chip_are_told_apart) {
    // Here the form of the name counts, not the chip: "sim:whatever" passes, and an unknown chip
    // shows up on opening, as kNotFound.
    for (const char* name : {"SIM", "sim", "SIM:ATmega8", "sim:whatever"}) {
        EXPECT_TRUE(SimulatorBank::IsSimulatorName(name)) << name;
    }
    for (const char* name : {"ttyUSB0", "/dev/SIM", "SIMULATOR", "SIM8", ""}) {
        EXPECT_FALSE(SimulatorBank::IsSimulatorName(name)) << name;
    }
    SimulatorBank bank;
    OpenResult unknown = bank.Open("SIM:ATmega9999");
    EXPECT_FALSE(unknown.Port);
    EXPECT_EQ(unknown.Failure, OpenFailure::kNotFound);
}

TEST(SimulatorBankTest, a_numbered_simulator_is_a_programmer_and_a_clock_of_its_own) {
    SimulatorBank bank;
    OpenResult plain = bank.Open("SIM");
    OpenResult first = bank.Open("SIM-1");
    OpenResult second = bank.Open("sim-2:ATmega644P");
    ASSERT_TRUE(plain.Port && first.Port && second.Port);
    // Without a chip "SIM-1" also means the ATmega644P, so this spelling leads to the programmer
    // already held.
    EXPECT_EQ(bank.Open("SIM-1:atmega644p").Failure, OpenFailure::kInUse);
    // In turn: no number, no digits, a colon without a chip, and a chip without its colon.
    for (const char* name : {"SIM-", "SIM-x", "SIM-1:", "SIM-1ATmega8"}) {
        EXPECT_FALSE(SimulatorBank::IsSimulatorName(name)) << name;
    }
    EXPECT_EQ(SimulatorBank::NameProblem("SIM-3:ATmega9999"),
              "unknown chip ATmega9999 for the simulated programmer");

    // Runs side by side each spend their own line's time.
    first.Port->Sleep(300);
    EXPECT_EQ(bank.Clock("SIM-1").Microseconds, 300'000u);
    EXPECT_EQ(bank.Clock("SIM-2").Microseconds, 0u);
    EXPECT_EQ(bank.Clock("SIM").Microseconds, 0u);
}

TEST(TranscriptTest, a_long_served_line_keeps_only_its_latest_events) {
    Transcript transcript;
    // More than twice the larger limit, so both lists must drop entries whatever the two limits
    // are.
    const std::size_t added = std::max(Transcript::kKeptEvents, Transcript::kKeptCommands) * 2 + 5;
    for (std::size_t i = 0; i < added; ++i) {
        transcript.Add({LineEvent::Kind::kWait, {}, 0, static_cast<unsigned>(i), false});
        transcript.AddCommand(static_cast<char>('A' + i % 26));
    }
    ASSERT_LE(transcript.Events().size(), Transcript::kKeptEvents);
    EXPECT_LE(transcript.Commands().size(), Transcript::kKeptCommands);
    // The newest stays, in order.
    EXPECT_EQ(transcript.Events().back().Milliseconds, added - 1);
    // The events kept must be the last ones without a gap: if 10 of 25 remained, they would run
    // from 15 to 24.
    EXPECT_EQ(transcript.Events().front().Milliseconds, added - transcript.Events().size());
    EXPECT_EQ(transcript.Commands().back(), static_cast<char>('A' + (added - 1) % 26));
}

}  // namespace
}  // namespace ostra::sim
