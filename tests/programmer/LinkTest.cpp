/*
 * Drives a TRavaRava link against a simulated programmer, port and clock, and checks the bytes,
 * waits and error codes that come out. The LinkTest fixture gives a test its own simulator and a
 * link on it; a test connects, runs an operation, then reads the simulator's log, clock or target
 * chip. Faults are set on the programmer only after connecting, so that the opening itself
 * succeeds and the fault hits the operation under test. The mapping of open failures and the table
 * of error texts need no simulator and stand outside the fixture.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "programmer/RavaRava.h"
#include "programming/ErrorText.h"
#include "support/SimOpener.h"

namespace ostra {
namespace {

using sim::LineEvent;
using test::SimOpener;
using ::testing::ElementsAre;

class LinkTest : public ::testing::Test {
  protected:
    // GoogleTest constructs the fixture without arguments, so the tests here run on the default
    // chip.
    explicit LinkTest(const std::string& chip = "ATmega644P") : ports(chip) {}

    // Opens and resets, then forgets what the opening put on the line.
    void Connect() {
        link->OpenPort("SIM");
        // Needs the open port: a reset before OpenPort fails with kSerialPortError.
        link->ResetProgrammer();
        // With an empty log a test can compare the whole command string, such as "HLEHLI", without
        // the traffic of the opening.
        ports.Programmer->Log().Clear();
    }

    // Declared before link because members are destroyed in reverse order: the link holds a
    // pointer to this opener and has to go first.
    SimOpener ports;
    std::unique_ptr<TRavaRava> link = std::make_unique<TRavaRava>(&ports);
};

TEST_F(LinkTest, set_port_time_sends_command_and_value_high_byte_first_reading_only_the_echo) {
    Connect();
    link->SetPortTime(100);
    const auto [writes, reads] = test::WireCallsOf(ports.Log());
    // 100 is 0x0064, so 0x00 goes out before 0x64, after the command byte 0x74 ('t'). The single
    // one-byte read is the command's echo; the two value bytes are sent without waiting for an
    // answer.
    EXPECT_THAT(writes, ElementsAre(ElementsAre(0x74), ElementsAre(0x00), ElementsAre(0x64)));
    EXPECT_THAT(reads, ElementsAre(1u));
    EXPECT_THAT(ports.Programmer->PortTimes(), ElementsAre(100));
}

TEST_F(LinkTest, version_text_has_two_spaces_before_the_v) {
    Connect();
    EXPECT_EQ(link->GetProgrammerVersion(), "BRELO Programmer \"AVR\"  V1.3");
    // The minor number is printed as a plain decimal, so 10 gives "V2.10" and 3 gives "V1.3"
    // without padding.
    ports.Programmer->SetVersion(2, 10);
    EXPECT_EQ(link->GetProgrammerVersion(), "BRELO Programmer \"AVR\"  V2.10");
}

TEST_F(LinkTest, reset_pulses_dtr_waits_and_purges_both_queues) {
    // Opens and resets by hand, because Connect would clear the log that holds the steps checked
    // here.
    link->OpenPort("SIM");
    link->ResetProgrammer();
    std::vector<std::string> steps;
    for (const LineEvent& event : ports.Log().Events()) {
        switch (event.Type) {
            case LineEvent::Kind::kDtr:
                steps.push_back(event.On ? "dtr on" : "dtr off");
                break;
            case LineEvent::Kind::kWait:
                steps.push_back("wait " + std::to_string(event.Milliseconds));
                break;
            case LineEvent::Kind::kPurgeReceive:
                steps.push_back("purge rx");
                break;
            case LineEvent::Kind::kPurgeTransmit:
                steps.push_back("purge tx");
                break;
            default:
                // Any other event becomes a step of its own, so a stray read or write during the
                // reset breaks the comparison.
                steps.push_back("io");
        }
    }
    // The purges come after the 500 ms wait so that bytes arriving while the programmer restarts
    // are dropped too.
    EXPECT_THAT(steps,
                ElementsAre("dtr on", "wait 100", "dtr off", "wait 500", "purge rx", "purge tx"));
}

TEST_F(LinkTest, a_silent_programmer_is_not_connected_after_two_seconds) {
    Connect();
    ports.Programmer->Fault().Silent = true;
    // Taken after Connect, so that time spent on opening and resetting does not count towards the
    // two seconds.
    const uint64_t before = ports.Clock->Microseconds;
    EXPECT_EQ(test::LinkErrorCodeOf([&] { link->GetProgrammerVersion(); }), kNotConnected);
    EXPECT_EQ(ports.Clock->Microseconds - before, 2'000'000u);
    EXPECT_EQ(ErrorText(kNotConnected), "Programmer not connected.");
}

TEST_F(LinkTest, a_wrong_echo_is_a_bad_echo_even_though_a_byte_arrived) {
    Connect();
    ports.Programmer->Fault().BadEcho = true;
    EXPECT_EQ(test::LinkErrorCodeOf([&] { link->SetPortTime(100); }), kBadEcho);
}

TEST_F(LinkTest, garbage_on_the_line_breaks_the_next_echo) {
    Connect();
    // Noise arrives right after the echo of the next command, where the following echo is read.
    ports.Programmer->Fault().GarbageAfter = ports.Programmer->ReceivedCount() + 1;
    // Succeeds because its own echo comes before the noise. The noise stays in the receive queue,
    // since the link does not purge before a command, and the second call reads it as its echo.
    EXPECT_NO_THROW(link->LeaveProgrammingMode());
    EXPECT_EQ(test::LinkErrorCodeOf([&] { link->LeaveProgrammingMode(); }), kBadEcho);
}

TEST_F(LinkTest, a_line_that_goes_dead_mid_answer_is_not_connected) {
    Connect();
    // Counted from the bytes received so far, so the line dies after the next byte, the command of
    // the instruction. Running out of data has to give kNotConnected, not kBadEcho.
    ports.Programmer->Fault().DeadAfter = ports.Programmer->ReceivedCount() + 1;
    EXPECT_EQ(test::LinkErrorCodeOf([&] { link->SendInstruction(0x30, 0, 1, 0, 0); }),
              kNotConnected);
}

TEST_F(LinkTest, every_exchange_on_an_unopened_port_is_a_serial_port_error) {
    // None of these opens the port on its own. They share one link, so an operation that did open
    // it would make the later ones fail this test as well.
    const std::vector<std::function<void()>> operations = {
        [&] { link->ResetProgrammer(); },
        [&] { link->SendByte(0x41); },
        [&] { link->ReadByte(); },
        [&] { link->SendCommand('V'); },
        [&] { link->SendInstruction(0xAC, 0x53, 0, 0, 0); },
        [&] { link->EnterProgrammingMode(); },
        [&] { link->LeaveProgrammingMode(); },
    };
    for (std::size_t i = 0; i < operations.size(); ++i) {
        EXPECT_EQ(test::LinkErrorCodeOf(operations[i]), kSerialPortError) << "operation " << i;
    }
}

// An opener that fails the way a platform does.
class FailingOpener : public PortOpener {
  public:
    FailingOpener(OpenFailure failure, uint32_t error) : failure_(failure), error_(error) {}
    // A failed open hands back a null port together with the reason and the system's error number.
    OpenResult Open(const std::string&) override { return {nullptr, failure_, error_}; }

  private:
    OpenFailure failure_;
    uint32_t error_;
};

TEST(OpenPortTest, open_failures_map_to_their_codes_and_keep_the_system_error) {
    const struct {
        OpenFailure Failure;
        uint32_t Errno;
        int32_t Code;
    } cases[] = {
        {OpenFailure::kInUse, EBUSY, kPortInUse},
        {OpenFailure::kNotFound, ENOENT, kPortNotAvailable},
        {OpenFailure::kOther, EACCES, kSerialPortError},
    };
    for (const auto& c : cases) {
        FailingOpener opener(c.Failure, c.Errno);
        TRavaRava link(&opener);
        try {
            link.OpenPort("ttyUSB0");
            // Without this line an open that throws nothing would skip the catch block and pass
            // unnoticed.
            ADD_FAILURE() << "open did not fail";
        } catch (const EProgError& error) {
            EXPECT_EQ(error.Code, c.Code);
            // LinkErrorCodeOf yields just the code, so the exception is caught here to see the
            // system error as well.
            EXPECT_EQ(error.SystemError, c.Errno);
        }
        EXPECT_EQ(link.PortHandle, nullptr);
    }
}

TEST_F(LinkTest, a_second_open_of_a_held_programmer_is_in_use_until_the_first_object_dies) {
    link->OpenPort("SIM");
    TRavaRava second(&ports);
    EXPECT_EQ(test::LinkErrorCodeOf([&] { second.OpenPort("SIM"); }), kPortInUse);
    link.reset();
    // The same object that was refused before now opens, so a failed open must leave a link
    // usable.
    EXPECT_NO_THROW(second.OpenPort("SIM"));
}

TEST_F(LinkTest, a_target_in_step_at_once_sees_the_entry_sequence_and_one_instruction) {
    Connect();
    link->EnterProgrammingMode();
    EXPECT_EQ(ports.Log().Commands(), "HLEHLI");

    unsigned waitedBeforeInstruction = 0;
    for (const LineEvent& event : ports.Log().Events()) {
        // The command byte is written on its own, ahead of its five parameter bytes, so a one-byte
        // write of 'I' marks the start of the instruction.
        if (event.Type == LineEvent::Kind::kWrite && event.Bytes == std::vector<uint8_t>{'I'}) {
            break;
        }
        waitedBeforeInstruction += event.Milliseconds;
    }
    EXPECT_EQ(waitedBeforeInstruction, 150u);
}

TEST_F(LinkTest, a_target_that_never_answers_gets_64_tries_each_followed_by_a_pulse) {
    Connect();
    ports.Target().SetNeverSync(true);
    EXPECT_EQ(test::LinkErrorCodeOf([&] { link->EnterProgrammingMode(); }), kProgrammingModeFailed);
    // The entry sequence is sent once and only "IP" repeats, 5 + 64 * 2 = 133 commands. The last
    // failed try gets its pulse too.
    std::string expected = "HLEHL";
    for (int i = 0; i < 64; ++i) {
        expected += "IP";
    }
    EXPECT_EQ(ports.Log().Commands(), expected);
}

TEST_F(LinkTest, a_target_that_comes_into_step_at_the_last_try_is_accepted) {
    Connect();
    // 63 tries fail and the 64th succeeds. A successful try needs no pulse, hence 64 'I' but 63
    // 'P'.
    ports.Target().SetSyncAfter(63);
    EXPECT_NO_THROW(link->EnterProgrammingMode());
    const std::string& commands = ports.Log().Commands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), 'I'), 64);
    EXPECT_EQ(std::count(commands.begin(), commands.end(), 'P'), 63);
}

TEST_F(LinkTest, signatures_name_the_chip_from_the_table) {
    const struct {
        uint8_t First, Second;
        const char* Name;
        int32_t FlashSize, PageSize;
    } cases[] = {
        {0x95, 0x01, "ATmega32", 32768, 64},     {0x95, 0x02, "ATmega32A", 32768, 64},
        {0x98, 0x01, "ATmega2560", 262144, 128}, {0x93, 0x07, "ATmega8", 8192, 32},
        {0x93, 0x01, "AT90S8515", 8192, 1},
    };
    Connect();
    link->EnterProgrammingMode();
    for (const auto& c : cases) {
        // The chip is changed without entering programming mode again, so ReadChipType must ask
        // the target on each call. ATmega32 and ATmega32A differ only in the second byte set here.
        ports.Target().SetSignature(c.First, c.Second);
        EXPECT_EQ(link->ReadChipType(), c.Name);
        EXPECT_EQ(link->Chip().FlashSize, c.FlashSize);
        EXPECT_EQ(link->Chip().PageSize, c.PageSize);
    }
}

TEST_F(LinkTest, an_unknown_signature_is_code_8_and_leaves_the_name_unknown) {
    Connect();
    link->EnterProgrammingMode();
    ports.Target().SetSignature(0xFF, 0xFF);
    EXPECT_EQ(test::LinkErrorCodeOf([&] { link->ReadChipType(); }), kUnknownChip);
    // The chip entry stays readable after the exception, with a placeholder name instead of that
    // of an earlier chip.
    EXPECT_STREQ(link->Chip().Name, "Unknown");
}

TEST_F(LinkTest, a_fuse_write_goes_out_as_one_instruction_frame_with_fifth_byte_ten) {
    Connect();
    link->EnterProgrammingMode();
    ports.Programmer->Log().Clear();
    link->SendInstruction(0xAC, 0xA8, 0x00, 0xD9, 10);
    const auto [writes, reads] = test::WireCallsOf(ports.Log());
    // 0x49 is 'I'. Its echo is read first, then the five-byte frame goes out and four bytes come
    // back; decimal 10 appears as 0x0A.
    EXPECT_THAT(writes, ElementsAre(ElementsAre(0x49), ElementsAre(0xAC, 0xA8, 0x00, 0xD9, 0x0A)));
    EXPECT_THAT(reads, ElementsAre(1u, 4u));
    EXPECT_EQ(ports.Target().Fuses()[1], 0xD9);
}

TEST_F(LinkTest, erase_clears_flash_and_eeprom_and_leave_releases_the_target) {
    Connect();
    // The memories get values other than 0xFF first, so the erase has something to change.
    ports.Target().Flash()[10] = 0x12;
    ports.Target().Eeprom()[3] = 0x34;
    link->EnterProgrammingMode();
    link->EraseChip();
    EXPECT_EQ(ports.Target().Flash()[10], 0xFF);
    EXPECT_EQ(ports.Target().Eeprom()[3], 0xFF);
    link->LeaveProgrammingMode();
    EXPECT_FALSE(ports.Target().InProgrammingMode());
    EXPECT_EQ(ports.Log().Commands().back(), 'D');
}

TEST(ErrorTextTest, every_code_has_its_text_and_anything_else_is_unknown) {
    // Texts are compared literally, spelling included. 15, 255 and -1 share one text, so a code
    // must be range-checked on both sides before it selects an entry.
    const std::pair<int32_t, const char*> cases[] = {
        {0, "Memory address out of range."},
        {1, "Error loading hex file. (Bad checksum)"},
        {2, "Programmer Error. (Bad echo)"},
        {3, "Programmer Error. (Bad acknowledge)"},
        {5, "Error opening serial port. Port already in use?"},
        {6, "Error opening serial port. Port not available."},
        {7, "Serial port error!"},
        {8, "Unknown chip type."},
        {9, "Unable to enter programming mode."},
        {10, "Flash verify error!"},
        {11, "Flash programm error!"},
        {12, "EEProm verify error!"},
        {13, "EEProm programm error!"},
        {14, "Aborted."},
        {15, "Unknown Error"},
        {255, "Unknown Error"},
        {-1, "Unknown Error"},
    };
    for (const auto& [code, text] : cases) {
        EXPECT_EQ(ErrorText(code), text) << code;
    }
}

}  // namespace
}  // namespace ostra
