// Real runs on the simulator with a real ledger file: the board keeps a valid number, a blank
// board gets the next one, anything else stops before the erase; backups go back only onto the
// board they came from.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "catalog/SerialLayout.h"
#include "ledger/SerialLedger.h"
#include "platform/FileDigest.h"
#include "platform/HostName.h"
#include "programming/EepromBackup.h"
#include "programming/ProgrammingRun.h"
#include "programming/RunJournal.h"
#include "programming/SerialNumbers.h"
#include "support/CollectingFrontEnd.h"
#include "support/SimOpener.h"
#include "support/TestSupport.h"

namespace ostra {
namespace {

using ledger::SerialEvent;
using test::SimOpener;
using test::TempDir;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

// Every expected message and byte comparison below depends on this offset. The refusal texts spell
// it as 0x10, so a change here has to be carried into those strings.
constexpr uint32_t kAddress = 0x10;

// A small series of ten numbers, 1000 to 1009, so that a test can put a board inside the range,
// outside it, or at its end. Tests that need another format change the copy held in origin instead
// of building a second layout.
catalog::SerialLayout BinaryLayout() {
    catalog::SerialLayout layout;
    layout.Counter = "boards";
    // Must match the host name that Run() hands to SerialNumbers. A layout whose store is some
    // other host is refused before a port is opened.
    layout.Store = ThisHostName();
    layout.Address = kAddress;
    layout.Format = catalog::SerialFormat::kBinary;
    layout.Size = 4;
    layout.First = 1000;
    layout.Last = 1009;
    return layout;
}

// One simulated chip stands for all the boards of a test: rewriting its EEPROM between runs is how
// the next board arrives. The chip, the ledger and the folder outlive each Run(), so numbers
// handed out by one run count in the next.
class SerialNumbersTest : public ::testing::Test {
  protected:
    SerialNumbersTest() {
        // The firmware is 4096 bytes of 0x3C, a value that Erased() later looks for in the flash.
        test::WriteFileText(dir / "fw.bin", std::string(4096, '\x3C'));
        parameters.FlashFile = (dir / "fw.bin").string();
        parameters.FuseHi = "0xD9";
        origin.Item = 1;
        origin.CatalogPath = (dir / "catalog.ini").string();
        origin.Serial = BinaryLayout();
        // Neither blank nor part of a number: the EEPROM around the layout carries data, and only
        // the bytes that BoardHolds() writes change from there.
        std::fill(Eeprom().begin(), Eeprom().end(), uint8_t{0x5A});
    }

    std::vector<uint8_t>& Eeprom() { return ports.Target().Eeprom(); }
    // Reads the layout out of origin each time, so a test that edits *origin.Serial also changes
    // what the helpers encode, blank and read. The optional must hold a layout.
    const catalog::SerialLayout& Layout() const { return *origin.Serial; }

    // The board holds these bytes at the layout.
    void BoardHolds(const std::vector<uint8_t>& bytes) {
        // Copies without a length check, so the bytes must fit between the layout's address and
        // the end of the EEPROM. Everything outside them stays as it was; a test that needs the
        // whole EEPROM blank fills it first.
        std::copy(bytes.begin(), bytes.end(), Eeprom().begin() + Layout().Address);
    }
    void BoardHoldsNumber(uint64_t number) { BoardHolds(catalog::EncodeSerial(Layout(), number)); }
    // Blanks the layout's stored bytes alone. The rest of the EEPROM keeps its contents, so the
    // board counts as blank by its layout and not by the whole memory.
    void BoardBlank() { BoardHolds(std::vector<uint8_t>(Layout().StoredSize(), 0xFF)); }

    // Decodes straight from the simulated chip, independent of what the run logged or reported.
    // Check What when the kind matters, since the reading may also be blank or damaged.
    catalog::SerialReading BoardReading() {
        return catalog::ReadSerial(Layout(), Eeprom().data(), Eeprom().size());
    }

    // Builds the run and its stores afresh over the lasting ledger, backup folder and journal
    // file, as a newly started program would. Set parameters, origin, answer and onLogLine before
    // the call, because they are picked up here.
    RunReport Run() {
        ProgrammingRun run(ports, dir / "backups");
        SerialNumbers serials(*ledger, ThisHostName());
        run.AddStore(serials);
        RunJournal journal(dir / "runs.jsonl");
        run.AddStore(journal);
        // Clears the log, questions and report of the run before, so assertions on observer
        // concern the latest run only. The two callbacks are lost with it and must be assigned
        // again.
        observer = {};
        observer.Answer = answer;
        observer.OnLogLine = onLogLine;
        const RunRequest request{parameters, origin};
        const RunReport report = run.Execute(request, observer);
        // The record is made from the same request and report that the caller gets, which lets a
        // test compare the two views of one run.
        record = MakeRunRecord(request, report);
        return report;
    }

    // An empty result means that the ledger has no status for the number, which differs from every
    // real state, kVoid included.
    std::optional<SerialEvent> State(uint64_t number) {
        const auto status = ledger->Status(Layout().Counter, number);
        return status ? std::optional(status->State) : std::nullopt;
    }

    // Counts numbers handed out, not boards in use: a voided number still counts, and keeping or
    // putting back a number adds nothing. A series the ledger has not entered yet gives 0.
    uint64_t Issued() {
        for (const ledger::SeriesSummary& series : ledger->Summaries()) {
            if (series.Series.Counter == Layout().Counter) {
                return series.Issued;
            }
        }
        return 0;
    }

    // Looks for the first firmware byte in the flash, so it turns true once the firmware has been
    // programmed. After one successful run it stays true until a test refills the flash.
    bool Erased() { return ports.Target().Flash()[0] == 0x3C; }

    // Declared before the ledger because the ledger file lies inside it. Members are destroyed in
    // reverse order, so the ledger goes before its folder does.
    TempDir dir;
    SimOpener ports{"ATmega644P"};
    std::unique_ptr<ledger::SerialLedger> ledger = ledger::OpenMachineLedger(dir / "ledger.sqlite");
    // The port name SIM comes back in the advice a failed run prints, where a test expects it
    // after --port.
    RunParameters parameters{"SIM", "", "", "", "", ""};
    RunOrigin origin{"ostra-cli", 1, "Board", ""};
    test::CollectingFrontEnd observer;
    std::function<bool(const RunQuestion&)> answer;
    std::function<void(const std::string&)> onLogLine;

    // The line dies in the first block of the EEPROM's write-back: after the erase, before the
    // layout's block verified.
    void DieAfterTheErase() {
        // The hook waits for the log line because the programmer's byte count at that moment
        // depends on all the traffic before it. Adding 5 to the current count places the failure
        // just inside the next exchange. Call this before Run(), which copies the hook into the
        // observer.
        onLogLine = [this](const std::string& line) {
            if (line == "programming eeprom...") {
                ports.Programmer->Fault().DeadAfter = ports.Programmer->ReceivedCount() + 5;
            }
        };
    }
    // Undoes both halves: the hook, which would otherwise arm the fault again on the next run, and
    // the fault already set on the programmer.
    void LiveOn() {
        onLogLine = nullptr;
        ports.Programmer->Fault().DeadAfter.reset();
    }
    RunRecord record;
};

// Follows one number through every place that must agree on it: the chip, the log, the ledger, the
// report, the saved backup and the run record. Then a second blank board and a return of the first
// show that the series moves on only for blank boards.
TEST_F(SerialNumbersTest, a_blank_board_gets_the_next_number_written_backed_up_and_committed) {
    BoardBlank();
    const RunReport report = Run();
    ASSERT_TRUE(report.Succeeded()) << report.Message;
    EXPECT_EQ(BoardReading().What, catalog::SerialReading::Kind::kValid);
    EXPECT_EQ(BoardReading().Number, 1000u);
    EXPECT_THAT(observer.Log, Contains("serial number 1000 written"));
    // Written once the layout's block verified: after "programming eeprom...", before the flash.
    const auto written =
        std::find(observer.Log.begin(), observer.Log.end(), "serial number 1000 written");
    EXPECT_LT(std::find(observer.Log.begin(), observer.Log.end(), "programming eeprom..."),
              written);
    EXPECT_GT(std::find(observer.Log.begin(), observer.Log.end(), "programming flash..."), written);
    EXPECT_EQ(State(1000), SerialEvent::kCommitted);
    EXPECT_EQ(report.Serial, "1000");
    EXPECT_FALSE(report.SerialKept);
    // The backup the run saved holds the new number, and the ledger knows it by its digest.
    const std::vector<uint8_t> backup = LoadEepromBackup(report.Eeprom.Backup.string()).Bytes;
    // The number is in the saved image although the backup is made before the erase: it is set
    // into the image first, so a run cut short leaves a file that can finish the job.
    EXPECT_EQ(catalog::ReadSerial(Layout(), backup.data(), backup.size()).Number, 1000u);
    // The ledger finds a backup by the SHA-256 of its contents and not by its path, so a copied or
    // renamed file is still recognised.
    const auto entry = ledger->FindBackup(DigestFile(report.Eeprom.Backup)->Sha256);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->Number, 1000u);
    EXPECT_EQ(entry->RunId, report.RunId);
    // The record names the number and the run the ledger binds it to.
    EXPECT_EQ(record.Serial, "1000");
    EXPECT_FALSE(record.SerialKept);
    EXPECT_FALSE(record.RunId.empty());
    EXPECT_EQ(ledger->Status(Layout().Counter, 1000)->LastRunId, record.RunId);

    // The next blank board gets the next number; the first keeps its own on its next update.
    BoardBlank();
    ASSERT_TRUE(Run().Succeeded());
    EXPECT_EQ(BoardReading().Number, 1001u);
    // Puts the first board back on the simulator. Its 1000 is already in the ledger, so the run
    // keeps it and takes nothing from the series.
    BoardHoldsNumber(1000);
    ASSERT_TRUE(Run().Succeeded());
    EXPECT_THAT(observer.Log, Contains("serial number 1000 kept"));
    // No log line at all may contain the word, which also rules out a different number being
    // written.
    EXPECT_THAT(observer.Log, Not(Contains(HasSubstr("written"))));
    EXPECT_EQ(BoardReading().Number, 1000u);
    EXPECT_TRUE(record.SerialKept);
    // Three runs but two numbers: 1000 and 1001 were issued, and the third run kept its own.
    EXPECT_EQ(Issued(), 2u);
}

// What the board holds at its layout decides, before anything is erased.
struct KeepCase {
    // Also becomes the last part of the test's name, so it must be unique and hold only letters,
    // digits and underscores.
    const char* Name;
    // A function of the layout and not a fixed vector, so that valid numbers are encoded for the
    // layout the fixture really uses.
    std::function<std::vector<uint8_t>(const catalog::SerialLayout&)> Bytes;
    bool NewSerial;
    bool Succeeds;
    std::string Line;                  // the log line, or the message the run stops with
    uint64_t Number;                   // what the board holds afterwards, when it succeeds
    std::optional<SerialEvent> Event;  // the ledger's state of that number
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// KeepCase. Failures then show the case's name where the library would otherwise dump the raw
// bytes of the struct.
void PrintTo(const KeepCase& c, std::ostream* out) {
    *out << c.Name;
}

// The fixture is already a Test, so only the parameter interface is added here; deriving from
// TestWithParam would bring in Test a second time.
class KeepRuleTest : public SerialNumbersTest, public ::testing::WithParamInterface<KeepCase> {};

// Each case gets a new fixture and thus an empty ledger, which is why a new number is 1000
// whatever cases ran before. Number and Event are compared only for cases that succeed.
TEST_P(KeepRuleTest, decides_before_the_erase) {
    const KeepCase& c = GetParam();
    BoardHolds(c.Bytes(Layout()));
    parameters.NewSerial = c.NewSerial;
    const RunReport report = Run();
    ASSERT_EQ(report.Succeeded(), c.Succeeds) << report.Message;
    if (c.Succeeds) {
        EXPECT_THAT(observer.Log, Contains(c.Line));
        EXPECT_EQ(BoardReading().Number, c.Number);
        EXPECT_EQ(State(c.Number), c.Event);
        return;
    }
    EXPECT_EQ(report.Message, c.Line);
    // The report and the chip are asked separately, and the ledger must show that a refusal used
    // up no number.
    EXPECT_FALSE(report.Eeprom.Erased);
    EXPECT_FALSE(Erased());
    EXPECT_EQ(Issued(), 0u);
}

// Asking for a new number matters only for damaged bytes: 1, 2, 3, 4, 5, 6 is refused without the
// request and replaced by 1000 with it, while a valid 1002 is kept even with it. A valid number
// the ledger never issued is taken in as kFound.
INSTANTIATE_TEST_SUITE_P(
    Boards, KeepRuleTest,
    ::testing::Values(
        KeepCase{"valid_and_never_handed_out",
                 [](const auto& l) { return catalog::EncodeSerial(l, 1004); }, false, true,
                 "serial number 1004 kept", 1004, SerialEvent::kFound},
        KeepCase{"damaged", [](const auto&) { return std::vector<uint8_t>{1, 2, 3, 4, 5, 6}; },
                 false, false,
                 "the eeprom holds no valid serial number at 0x10; stopped before the erase (the "
                 "fuses are written)",
                 0, std::nullopt},
        KeepCase{"damaged_with_a_new_number_asked_for",
                 [](const auto&) { return std::vector<uint8_t>{1, 2, 3, 4, 5, 6}; }, true, true,
                 "serial number 1000 written", 1000, SerialEvent::kCommitted},
        KeepCase{"a_valid_number_is_never_replaced",
                 [](const auto& l) { return catalog::EncodeSerial(l, 1002); }, true, true,
                 "serial number 1002 kept", 1002, SerialEvent::kFound},
        KeepCase{"a_bad_check_is_damaged",
                 [](const auto& l) {
                     auto bytes = catalog::EncodeSerial(l, 1003);
                     // One flipped bit is enough. The encoded number, 1003, lies within 1000 to
                     // 1009, so the refusal comes from the altered byte and not from the range.
                     bytes.back() ^= 0x01;
                     return bytes;
                 },
                 false, false,
                 "the eeprom holds no valid serial number at 0x10; stopped before the erase (the "
                 "fuses are written)",
                 0, std::nullopt},
        KeepCase{"outside_the_range", [](const auto& l) { return catalog::EncodeSerial(l, 77); },
                 false, false,
                 "the board holds serial 77, outside 1000…1009 of series boards; stopped before "
                 "the erase (the fuses are written)",
                 0, std::nullopt}),
    [](const auto& info) { return std::string(info.param.Name); });

// Replacing damaged bytes destroys what might still identify the board, so the run saves the old
// contents to a file of their own, apart from the backup that carries the new number.
TEST_F(SerialNumbersTest, a_damaged_number_replaced_keeps_the_old_bytes_in_a_backup) {
    const std::vector<uint8_t> damaged{1, 2, 3, 4, 5, 6};
    BoardHolds(damaged);
    parameters.NewSerial = true;
    const RunReport report = Run();
    ASSERT_TRUE(report.Succeeded()) << report.Message;
    ASSERT_FALSE(report.Eeprom.Replaced.empty());
    const std::vector<uint8_t> old = LoadEepromBackup(report.Eeprom.Replaced.string()).Bytes;
    // The saved file is an image of the EEPROM, so the six damaged bytes are found at offset 0x10,
    // as on the chip.
    EXPECT_TRUE(std::equal(damaged.begin(), damaged.end(), old.begin() + kAddress));
    EXPECT_THAT(observer.Log, Contains("the eeprom's damaged serial bytes are kept in " +
                                       report.Eeprom.Replaced.string()));
}

TEST_F(SerialNumbersTest,
       the_question_for_a_damaged_number_is_asked_only_where_one_person_answers) {
    BoardHolds({1, 2, 3, 4, 5, 6});
    // Agrees to this one question and turns down any other, so a success can only come from the
    // replacement having been asked about.
    answer = [](const RunQuestion& question) {
        return std::holds_alternative<run_question::ReplaceDamagedSerial>(question);
    };
    // The answer is already in place and would agree, so the empty question list shows that the
    // run did not ask, not that nobody replied.
    parameters.OfferUnrestoredBackup = false;  // production, several ports, a station
    EXPECT_FALSE(Run().Succeeded());
    EXPECT_TRUE(observer.Questions.empty());

    // The damaged bytes need no second BoardHolds(): the refused run stopped before the erase and
    // left them there.
    parameters.OfferUnrestoredBackup = true;
    ASSERT_TRUE(Run().Succeeded()) << observer.Report.Message;
    ASSERT_EQ(observer.Questions.size(), 1u);
    // std::get throws if the question is of another kind, so this line also checks which question
    // was asked.
    const auto& asked = std::get<run_question::ReplaceDamagedSerial>(observer.Questions[0]);
    EXPECT_EQ(asked.Series, "boards");
    EXPECT_EQ(asked.Address, kAddress);
    EXPECT_EQ(BoardReading().Number, 1000u);
}

// Without a check, only the digits and the range tell a number from other data: 004217 reads as
// 4217 and is kept, while 004x17 is damaged.
TEST_F(SerialNumbersTest, an_ascii_layout_without_a_check_keeps_digits_in_range_only) {
    catalog::SerialLayout& layout = *origin.Serial;
    layout.Format = catalog::SerialFormat::kAscii;
    layout.Size = 6;
    layout.Check = catalog::SerialCheck::kNone;
    layout.First = 1;
    layout.Last = 999999;
    BoardHolds({'0', '0', '4', '2', '1', '7'});
    ASSERT_TRUE(Run().Succeeded()) << observer.Report.Message;
    EXPECT_THAT(observer.Log, Contains("serial number 4217 kept"));
    BoardHolds({'0', '0', '4', 'x', '1', '7'});
    EXPECT_EQ(Run().Message,
              "the eeprom holds no valid serial number at 0x10; stopped before the erase (the "
              "fuses are written)");
    // Keeping 4217 did not move the series: the blank board gets the first number, 1, stored with
    // leading zeros over all six bytes.
    BoardBlank();
    ASSERT_TRUE(Run().Succeeded()) << observer.Report.Message;
    const std::vector<uint8_t> digits(Eeprom().begin() + kAddress, Eeprom().begin() + kAddress + 6);
    EXPECT_EQ(std::string(digits.begin(), digits.end()), "000001");
}

// With the last number lowered to 1001 the series holds two, 1000 and 1001, and the third blank
// board finds none left.
TEST_F(SerialNumbersTest, a_full_range_stops_a_blank_board_before_the_erase) {
    origin.Serial->Last = 1001;
    for (uint64_t expected : {1000u, 1001u}) {
        BoardBlank();
        ASSERT_TRUE(Run().Succeeded()) << observer.Report.Message;
        EXPECT_EQ(BoardReading().Number, expected);
    }
    BoardBlank();
    // The two good runs left firmware in the flash, which would look the same after another
    // programming. A different fill, 0x11, makes an erase or a write by the third run visible.
    std::fill(ports.Target().Flash().begin(), ports.Target().Flash().end(), uint8_t{0x11});
    const RunReport report = Run();
    EXPECT_FALSE(report.Succeeded());
    EXPECT_FALSE(report.Eeprom.Erased);
    EXPECT_EQ(ports.Target().Flash()[0], 0x11);
    // The failed attempt is not counted, and the board's layout stays blank for a later run.
    EXPECT_EQ(Issued(), 2u);
    EXPECT_EQ(BoardReading().What, catalog::SerialReading::Kind::kBlank);
}

// The number fills the 12 bits below the prefix: 0x021A2B3C4 shifted left by 12, plus 0xFFE, gives
// 02:1A:2B:3C:4F:FE. The prefix ends in the middle of the fifth byte, so that byte mixes the
// prefix's 4 with the number's top digit F.
TEST_F(SerialNumbersTest, the_last_address_under_a_mac_prefix_is_written_whole) {
    catalog::SerialLayout& layout = *origin.Serial;
    layout.Format = catalog::SerialFormat::kMac;
    layout.Size = 6;
    layout.MacPrefix = 0x021A2B3C4;  // an MA-S prefix: 36 bits, 12 below it
    layout.MacPrefixBits = 36;
    // The last two values that 12 bits can hold, so the test covers the top of the range and, on
    // the third board, its exhaustion.
    layout.First = 0xFFE;
    layout.Last = 0xFFF;
    for (const char* expected : {"02:1A:2B:3C:4F:FE", "02:1A:2B:3C:4F:FF"}) {
        BoardBlank();
        ASSERT_TRUE(Run().Succeeded()) << observer.Report.Message;
        EXPECT_THAT(observer.Log, Contains(std::string("serial number ") + expected + " written"));
        // The record carries the address as people read it, in the same form as the log line, and
        // not the bare number 0xFFE.
        EXPECT_EQ(record.Serial, expected);
    }
    const std::vector<uint8_t> mac(Eeprom().begin() + kAddress, Eeprom().begin() + kAddress + 6);
    EXPECT_EQ(mac, (std::vector<uint8_t>{0x02, 0x1A, 0x2B, 0x3C, 0x4F, 0xFF}));
    BoardBlank();
    EXPECT_FALSE(Run().Succeeded());
    EXPECT_FALSE(observer.Report.Eeprom.Erased);
}

// The board is blank and would get a number if its EEPROM were read. The lock bits must be looked
// at first, as the missing log line and the untouched series show.
TEST_F(SerialNumbersTest, a_locked_chip_stops_before_its_eeprom_is_read) {
    BoardBlank();
    ports.Target().LockBits() = 0xFC;
    const RunReport report = Run();
    EXPECT_EQ(report.Message,
              "the chip's memories are locked (lock bits 0xFC): its serial number cannot be read; "
              "stopped before the erase (the fuses are written)");
    EXPECT_THAT(observer.Log, Not(Contains("reading eeprom...")));
    EXPECT_FALSE(report.Eeprom.Erased);
    EXPECT_EQ(Issued(), 0u);
}

TEST_F(SerialNumbersTest, a_series_of_another_machine_is_refused_before_the_port_opens) {
    origin.Serial->Store = "elsewhere.example";
    const RunReport report = Run();
    EXPECT_EQ(report.Message, "series boards lives on elsewhere.example");
    // No port name was asked of the opener, so the refusal rests on the catalog data alone. The
    // ledger has not even entered the series.
    EXPECT_TRUE(ports.Names.empty());
    EXPECT_TRUE(ledger->Summaries().empty());
}

TEST_F(SerialNumbersTest, without_a_serial_store_an_item_with_a_layout_is_refused) {
    // Built by hand instead of through Run(), because Run() adds the serial store whose absence is
    // tested here.
    ProgrammingRun run(ports, dir / "backups");
    const RunReport report = run.Execute({parameters, origin}, observer);
    EXPECT_EQ(report.Message, "serial numbers need the Linux programs for now");
    EXPECT_TRUE(ports.Names.empty());
}

// The erase is the dividing line. Before it, the number cannot have reached the board and becomes
// void; after it, nobody can tell, and it is in doubt. In neither case is it handed out again.
TEST_F(SerialNumbersTest,
       a_stop_after_the_reservation_voids_the_number_and_one_after_the_erase_doubts_it) {
    // The backup cannot be saved: the run stops after the reservation, before the erase.
    BoardBlank();
    // A plain file under the folder's name makes saving the backup fail. It has to be removed
    // before the second run, which needs the folder to get as far as the erase.
    test::WriteFileText(dir / "backups", "a file where the folder should be");
    EXPECT_FALSE(Run().Succeeded());
    EXPECT_FALSE(observer.Report.Eeprom.Erased);
    EXPECT_EQ(State(1000), SerialEvent::kVoid);
    std::filesystem::remove(dir / "backups");

    // The line dies after the erase: whether the number reached the board is not known.
    BoardBlank();
    DieAfterTheErase();
    EXPECT_FALSE(Run().Succeeded());
    LiveOn();
    EXPECT_TRUE(observer.Report.Eeprom.Erased);
    // The second board was given 1001, not 1000: a voided number leaves a gap in the series.
    EXPECT_EQ(State(1001), SerialEvent::kInDoubt);
    // The advice names the item, so that the backup goes back through the ledger's rules.
    EXPECT_THAT(observer.Log.back(), HasSubstr("ostra-cli program --port SIM --item 1 --catalog " +
                                               origin.CatalogPath + " --eeprom-from "));
    EXPECT_THAT(observer.Log.back(), Not(HasSubstr("--firmware")));
    EXPECT_EQ(Issued(), 2u);
}

// Backups of layout runs go back only onto their own board.
class SerialBackupTest : public SerialNumbersTest {
  protected:
    // A run that gives a blank board its number and dies after the erase: its backup.
    std::string InterruptedRun() {
        BoardBlank();
        DieAfterTheErase();
        const RunReport report = Run();
        LiveOn();
        EXPECT_TRUE(report.Eeprom.Erased);
        backupNumber = 1000;
        return report.Eeprom.Backup.string();
    }

    RunReport PutBack(const std::string& backup) {
        parameters.EepromFrom = backup;
        const RunReport report = Run();
        // Cleared so that a later Run() in the same test is an ordinary one again.
        parameters.EepromFrom.clear();
        return report;
    }

    uint64_t backupNumber = 0;
};

// The state moves from in doubt to committed when the backup goes back. On a second blank board
// the same file is then refused, since it would give two boards the number 1000.
TEST_F(SerialBackupTest, goes_onto_a_blank_board_while_its_run_is_the_numbers_last) {
    const std::string backup = InterruptedRun();
    EXPECT_EQ(State(1000), SerialEvent::kInDoubt);
    // Blanks the whole EEPROM, not just the layout, as an erase would leave it.
    std::fill(Eeprom().begin(), Eeprom().end(), uint8_t{0xFF});
    const RunReport report = PutBack(backup);
    ASSERT_TRUE(report.Succeeded()) << report.Message;
    EXPECT_EQ(BoardReading().Number, 1000u);
    EXPECT_THAT(observer.Log, Contains("serial number 1000 written"));
    // Bound to the run that put it back: a second copy of the backup no longer goes anywhere.
    EXPECT_EQ(State(1000), SerialEvent::kCommitted);
    std::fill(Eeprom().begin(), Eeprom().end(), uint8_t{0xFF});
    const RunReport again = PutBack(backup);
    EXPECT_THAT(again.Message, HasSubstr("serial 1000 was written to a board at "));
    EXPECT_THAT(again.Message, HasSubstr(" and is on that board; nothing erased"));
    EXPECT_FALSE(again.Eeprom.Erased);
    // Putting back reserves nothing: the interrupted run, the put-back and the refused copy share
    // one issued number.
    EXPECT_EQ(Issued(), 1u);
}

// Here no file is named: the run itself finds the unrestored backup and asks. The board is blank,
// so without this offer it would be given 1001.
TEST_F(SerialBackupTest, put_back_when_offered_follows_the_same_rules) {
    const std::string backup = InterruptedRun();
    std::fill(Eeprom().begin(), Eeprom().end(), uint8_t{0xFF});
    answer = [](const RunQuestion& question) {
        return std::holds_alternative<run_question::PutBackUnrestored>(question);
    };
    const RunReport report = Run();
    ASSERT_TRUE(report.Succeeded()) << report.Message;
    ASSERT_EQ(observer.Questions.size(), 1u);
    // The run reports the interrupted run's own file as its backup.
    EXPECT_EQ(report.Eeprom.Backup.string(), backup);
    EXPECT_THAT(observer.Log, Contains("serial number 1000 written"));
    EXPECT_EQ(BoardReading().Number, 1000u);
    // Not a second number: the board got its own back.
    EXPECT_EQ(Issued(), 1u);
}

TEST_F(SerialBackupTest, goes_onto_its_own_number_and_onto_a_write_cut_short) {
    const std::string backup = InterruptedRun();
    BoardHoldsNumber(1000);
    ASSERT_TRUE(PutBack(backup).Succeeded()) << observer.Report.Message;
    EXPECT_THAT(observer.Log, Contains("serial number 1000 kept"));

    // Half of the layout written before the line died, the rest blank.
    std::vector<uint8_t> torn = catalog::EncodeSerial(Layout(), 1000);
    // Keeps the first three stored bytes of 1000 and blanks the rest. What is there agrees with
    // the backup and the remainder is 0xFF, which marks it as this board's unfinished write;
    // damaged bytes that do not match are refused in the next test.
    std::fill(torn.begin() + 3, torn.end(), uint8_t{0xFF});
    // Must come before BoardHolds(), which would otherwise be overwritten by the fill.
    std::fill(Eeprom().begin(), Eeprom().end(), uint8_t{0xFF});
    BoardHolds(torn);
    ASSERT_TRUE(PutBack(backup).Succeeded()) << observer.Report.Message;
    EXPECT_EQ(BoardReading().Number, 1000u);
}

// Two ways to be the wrong board: a valid number other than the backup's, and bytes that are
// neither a number nor the start of the backup's. Both stop before the erase.
TEST_F(SerialBackupTest, never_goes_onto_another_board) {
    const std::string backup = InterruptedRun();
    BoardHoldsNumber(1005);
    const RunReport other = PutBack(backup);
    EXPECT_EQ(other.Message,
              "the board holds serial 1005, the backup serial 1000: not the same board; nothing "
              "erased");
    EXPECT_FALSE(other.Eeprom.Erased);
    BoardHolds({1, 2, 3, 4, 5, 6});
    EXPECT_EQ(PutBack(backup).Message,
              "the eeprom holds no valid serial number at 0x10, nor the backup's serial 1000; "
              "nothing erased");
    // The damaged bytes are still there, so the refusal left the board's contents alone.
    EXPECT_EQ(BoardReading().What, catalog::SerialReading::Kind::kDamaged);
}

// The ledger knows backups by digest, and this file was saved without a run, so no number is bound
// to it. It replaces the whole EEPROM, the valid 1003 included, and nothing is issued.
TEST_F(SerialBackupTest, one_the_ledger_does_not_know_is_written_as_it_is) {
    // The vector is compared with the whole EEPROM at the end, so its length must be the simulated
    // chip's EEPROM size.
    std::vector<uint8_t> bytes(2048, 0x42);
    const std::filesystem::path backup =
        SaveEepromBackup(dir.path(), "ATmega644P", "SIM", bytes.data(), bytes.size(),
                         std::chrono::system_clock::now());
    BoardHoldsNumber(1003);
    const RunReport report = PutBack(backup.string());
    ASSERT_TRUE(report.Succeeded()) << report.Message;
    EXPECT_EQ(Eeprom(), bytes);
    EXPECT_EQ(Issued(), 0u);
}

}  // namespace
}  // namespace ostra
