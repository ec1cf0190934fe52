// The window with an item that keeps a serial number: a board with damaged bytes there gets a
// new number only when the user says so, and "Installed" shows the board's number.
#include <gtest/gtest.h>

#include <algorithm>

#include "FormsTestSupport.h"
#include "catalog/SerialLayout.h"
#include "platform/HostName.h"

namespace ostra::formstest {
namespace {

using M = forms::MainFormControls;

// GoogleTest builds a new fixture for each test, so every test starts with its own catalog copy
// and its own program.
class SerialWindowTest : public ::testing::Test {
  protected:
    SerialWindowTest() {
        // The demo's item 1, numbered 1000 to 1009 at 0x10 on this machine.
        std::string text = test::ReadFileText(catalog.Path());
        const std::string section = "[ITEM_1]\n";
        // The keys go in directly after the header, which keeps them inside item 1's section
        // whatever entries or sections follow.
        text.insert(text.find(section) + section.size(),
                    "Serial_Counter=boards\nSerial_Store=" + ThisHostName() +
                        "\nSerial_Address=0x10\nSerial_Format=binary\nSerial_Size=4\n"
                        "Serial_First=1000\nSerial_Last=1009\n");
        catalog.WriteCatalog(text);
        program.Environment.LedgerFile = program.State / "ledger.sqlite";
        program.ShowMain();
    }

    std::vector<uint8_t>& Eeprom() { return program.Simulator()->Target().Eeprom(); }

    // "Update Firmware" for item 1 on SIM; the dialog's log once the run has ended.
    std::vector<std::string> Update() { return UpdateOnSim(program, 1); }

    // Declared before program, whose initializer takes the path of this copy; members are
    // destroyed in reverse order, so the copy also outlives the program.
    const CatalogCopy catalog{DemoFolder()};
    TestProgram program{catalog.Path()};
};

// Two updates of the same board differ only in the user's answer. The refused one must leave the
// damaged bytes as they were, so the second meets the same damage, and its number 1000, the first
// of the series, shows that the refusal used none up.
TEST_F(SerialWindowTest, damaged_bytes_get_a_new_number_only_when_the_user_says_so) {
    const std::vector<uint8_t> damaged{1, 2, 3, 4, 5, 6};
    std::copy(damaged.begin(), damaged.end(), Eeprom().begin() + 0x10);

    program.Toolkit.AnswerYes = false;
    const std::vector<std::string> refused = Update();
    ASSERT_EQ(program.Toolkit.Messages.size(), 2u);  // the question, then the failure's box
    const SeenMessage& question = program.Toolkit.Messages[0];
    EXPECT_EQ(question.Window, "ProgForm");
    EXPECT_EQ(question.Text,
              "The board's EEPROM holds no valid serial number at 0x10. Give it the next number "
              "of series boards? Its old bytes are kept in a backup.");
    EXPECT_EQ(question.YesWord, "Give a new number");
    EXPECT_EQ(question.NoWord, "Stop");
    EXPECT_TRUE(Contains(refused,
                         "the eeprom holds no valid serial number at 0x10; stopped "
                         "before the erase (the fuses are written)"));
    EXPECT_FALSE(Contains(refused, "erasing chip"));
    EXPECT_TRUE(std::equal(damaged.begin(), damaged.end(), Eeprom().begin() + 0x10));

    program.Toolkit.Messages.clear();
    program.Toolkit.AnswerYes = true;
    const std::vector<std::string> replaced = Update();
    EXPECT_TRUE(Contains(replaced, "serial number 1000 written"));
    EXPECT_EQ(replaced.back(), "done without any problem.");
    // The layout is written out by hand instead of being taken from the catalog, so the number is
    // checked in the board's bytes without relying on how the window parsed the item's keys.
    const catalog::SerialReading board = catalog::ReadSerial(
        [] {
            catalog::SerialLayout layout;
            layout.Address = 0x10;
            layout.Size = 4;
            layout.First = 1000;
            layout.Last = 1009;
            return layout;
        }(),
        Eeprom().data(), Eeprom().size());
    EXPECT_EQ(board.What, catalog::SerialReading::Kind::kValid);
    EXPECT_EQ(board.Number, 1000u);

    // "Installed" reads the number back with the version.
    program.Main().Click(M::InstalledButton);
    const std::vector<std::string> info = InfoLines(program);
    EXPECT_TRUE(std::any_of(info.begin(), info.end(), [](const std::string& line) {
        return line.find("Installed Version: ") == 0 && line.ends_with(", serial number 1000");
    })) << testing::PrintToString(info);
}

TEST_F(SerialWindowTest, a_ledger_that_cannot_be_opened_refuses_the_item_before_any_port_opens) {
    test::WriteFileText(program.State / "file", "not a folder");
    // The folder part of this path is an ordinary file, so no ledger can be opened or created
    // under it.
    program.Environment.LedgerFile = program.State / "file" / "ledger.sqlite";
    const std::vector<uint8_t> flashBefore = program.Simulator()->Target().Flash();
    Update();
    ASSERT_EQ(program.Toolkit.Messages.size(), 1u);
    EXPECT_EQ(program.Toolkit.Messages[0].Kind, forms::MessageKind::kError);
    // An empty event log, and not just an unchanged flash, is what shows that the run was refused
    // before it talked to the programmer.
    EXPECT_TRUE(program.Simulator()->Log().Events().empty());
    EXPECT_EQ(program.Simulator()->Target().Flash(), flashBefore);
}

TEST_F(SerialWindowTest, production_mode_asks_nothing_and_stops) {
    program.ShowMain("YES", true);
    const std::vector<uint8_t> damaged{1, 2, 3, 4, 5, 6};
    std::copy(damaged.begin(), damaged.end(), Eeprom().begin() + 0x10);
    // Yes is the answer that would let the run go on to the erase. With it set, the logged stop
    // cannot come from a refusal.
    program.Toolkit.AnswerYes = true;
    const std::vector<std::string> log = Update();
    // A question is told from a plain box by its YesWord, so a box about the failure may be among
    // the messages without failing this.
    EXPECT_TRUE(std::none_of(program.Toolkit.Messages.begin(), program.Toolkit.Messages.end(),
                             [](const SeenMessage& m) { return !m.YesWord.empty(); }));
    EXPECT_TRUE(Contains(log,
                         "the eeprom holds no valid serial number at 0x10; stopped before "
                         "the erase (the fuses are written)"));
}

}  // namespace
}  // namespace ostra::formstest
