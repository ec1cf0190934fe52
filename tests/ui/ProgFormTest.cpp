/*
 * Presses the main window's update and check buttons against a simulated programmer, then compares
 * the message boxes, the progress dialog, its log and the simulated chip's memory with what a run
 * should leave behind. A click returns only when the modal windows it opened are gone, so a
 * ModalWatcher is set up first and its handler answers boxes and works the dialog meanwhile.
 * Update() packs this up for the tests that expect the dialog and returns an UpdateOutcome to
 * compare afterwards. Tests that expect just a box set up a watcher of their own. Each test builds
 * its own catalog copy and Program, so a changed catalog or a fault set in the simulator stays
 * within it.
 */
#include <QFile>
#include <QRegularExpression>
#include <algorithm>

#include "UiTestSupport.h"
#include "programming/ErrorText.h"
#include "programming/Queries.h"
#include "sim/ProgrammerSim.h"

using namespace ostra;
using namespace ostra::uitest;

namespace {

// What one press of "Update Firmware" led to.
struct UpdateOutcome {
    // The boxes in the order they were answered; an empty list means that the whole update went
    // through without one.
    std::vector<SeenBox> Boxes;
    // Set at the first look that finds the dialog visible. While it is false, the fields below
    // keep their defaults.
    bool DialogShown = false;
    // ANDed over the looks at the dialog, so false means that at least one look found the button
    // disabled. It also stays true when the dialog never showed.
    bool UpdateEnabledMeanwhile = true;
    // The dialog as it first showed, before its run cleared the log.
    QString ShownChip, ShownStatus, ShownButton;
    // Stays -1 if the dialog never showed, so a check for 0 proves that a reading was taken.
    int ShownBar = -1;
    QStringList ShownLog;
    // The dialog when its run had ended.
    QStringList Log;
    // Like Log, filled only by a look that finds the button reading "Close". A dialog that closes
    // by itself at the end of its run can leave these at their defaults; such a test has to read
    // the form's own widgets.
    QString Status, Chip;
    Rgb StatusColour;
    QColor BarColour;
    int BarValue = -1, BarMaximum = -1;
};

// Presses "Update Firmware" for an item on the simulated port, answers the boxes and closes the
// dialog once its run has ended. duringRun sees the dialog at every chance while it runs.
UpdateOutcome Update(Program& program, int item,
                     const std::function<void(ui::TProgForm&)>& duringRun = {}) {
    ui::TMainForm& form = *program.MainForm;
    form.TreeView->setCurrentItem(ItemNode(form.TreeView, item));
    form.PortBox->setEditText("SIM");
    UpdateOutcome outcome;
    // Has to exist before the click below, because nothing after that click runs until the dialog
    // has closed. The handler writes to outcome by reference, so outcome is declared ahead of the
    // watcher and outlives it.
    ModalWatcher watcher([&](QWidget* modal) {
        // A box opened over the dialog is the active modal window, so this look belongs to the box
        // and the dialog gets its turn on a later pass.
        if (AnswerIfMessageBox(modal, outcome.Boxes)) {
            return;
        }
        auto* dialog = qobject_cast<ui::TProgForm*>(modal);
        // The cast gives null when no window is modal or when it is another kind of window. A
        // dialog not yet visible is passed over, so the first reading shows what a user would see.
        if (dialog == nullptr || !dialog->isVisible()) {
            return;
        }
        outcome.UpdateEnabledMeanwhile =
            outcome.UpdateEnabledMeanwhile && form.ButtonUpdate->isEnabled();
        // Only the first look fills these, and it does so before duringRun gets a chance to press
        // anything.
        if (!outcome.DialogShown) {
            outcome.DialogShown = true;
            outcome.ShownChip = dialog->ChipLabel->text();
            outcome.ShownStatus = dialog->StatusLabel->text();
            outcome.ShownButton = dialog->CloseButton->text();
            outcome.ShownBar = dialog->ProgressBar->value();
            outcome.ShownLog = MemoLines(dialog->Memo);
        }
        // The button's caption tells the state of the run: until it reads "Close", a click would
        // abort the run instead of closing the dialog, so the handler leaves the button to
        // duringRun.
        if (dialog->CloseButton->text() != "Close") {
            if (duringRun) {
                duringRun(*dialog);
            }
            return;
        }
        // Everything is read before the click on "Close", which lets the click on "Update
        // Firmware" return.
        outcome.Log = MemoLines(dialog->Memo);
        outcome.Status = dialog->StatusLabel->text();
        outcome.StatusColour = dialog->StatusColour();
        outcome.Chip = dialog->ChipLabel->text();
        // Read from the palette, so this is the colour the form asked for and not the pixels a
        // style has drawn.
        outcome.BarColour = dialog->ProgressBar->palette().color(QPalette::Highlight);
        outcome.BarValue = dialog->ProgressBar->value();
        outcome.BarMaximum = dialog->ProgressBar->maximum();
        QTest::mouseClick(dialog->CloseButton, Qt::LeftButton);
    });
    QTest::mouseClick(form.ButtonUpdate, Qt::LeftButton);
    // Gives only a warning in the test output and returns the outcome as it stands. It explains
    // why checks on a half-filled outcome fail later.
    if (watcher.GaveUp()) {
        qWarning("a modal window had to be closed by force");
    }
    return outcome;
}

// The programmer behind the port name that Update() types into the port box. Tests use it to set
// faults before or during a run and to read the chip's memory after one.
std::shared_ptr<sim::ProgrammerSim> Simulator(Program& program) {
    return program.Ports.Simulators().Programmer("SIM");
}

// Compares bytes at every offset, so the text may lie anywhere in the memory but must be stored
// without gaps.
bool Contains(const std::vector<uint8_t>& memory, const std::string& text) {
    return std::search(memory.begin(), memory.end(), text.begin(), text.end()) != memory.end();
}

}  // namespace

// Qt Test runs the private slots in the order of their declaration. A slot whose name ends in
// _data is not a test itself: it fills the table for the slot named before the suffix, which then
// runs once for each row.
class ProgFormTest : public QObject {
    Q_OBJECT

  private slots:
    // The complete good run: the dialog at its start and end, the log line by line, and at last
    // the simulated chip itself.
    void an_update_on_the_simulator_programs_the_chip() {
        const CatalogCopy catalog(DemoFolder());
        Program program(catalog.Path());
        program.MainForm->show();
        const UpdateOutcome outcome = Update(program, 1);

        QVERIFY(outcome.Boxes.empty());
        QVERIFY(outcome.DialogShown);
        // The first look comes before the run has reported a chip, so the label still holds its
        // neutral text; at the end it has to carry the chip's name.
        QCOMPARE(outcome.ShownChip, QString("Unknown"));
        QCOMPARE(outcome.ShownButton, QString("Abort"));
        QVERIFY(!outcome.UpdateEnabledMeanwhile);
        QVERIFY(program.MainForm->ButtonUpdate->isEnabled());
        QVERIFY(!program.ProgForm->isVisible());

        // Variant 2 of the item names the simulated ATmega644P.
        QStringList log = outcome.Log;
        QVERIFY(!log.isEmpty());
        // On a log of fewer than eight lines value(7) gives an empty string, the match fails and
        // the slot ends here, so log[7] below is written only when that entry exists.
        QVERIFY(
            QRegularExpression("^flash file size is [1-9][0-9]*$").match(log.value(7)).hasMatch());
        // The size depends on the demo's image. Once its form is checked (a number that does not
        // start with 0), N takes its place, and the whole log can be compared word for word.
        log[7] = "flash file size is N";
        // The order counts as much as the wording: the eeprom is read before the chip is erased,
        // and eeprom and flash are written after that. A changed log text or a moved step in the
        // run has to be changed here too.
        QCOMPARE(log, QStringList({"opening serial port SIM", "reseting programmer",
                                   "setting port time to 100", "enabling programming mode",
                                   "reading chip type...", "chip type is ATmega644P",
                                   "loading flash file...", "flash file size is N",
                                   "setting port time to 100", "programming Lo fuse $E2",
                                   "programming Hi fuse 0xD8", "programming Ex fuse 0xFD",
                                   "setting port time to 50", "reading eeprom...", "erasing chip",
                                   "programming eeprom...", "programming flash...",
                                   "disabling programming mode", "done without any problem."}));
        QCOMPARE(outcome.Status, QString("Flash programmed ok."));
        QCOMPARE(outcome.StatusColour, kStatusGreen);
        QCOMPARE(outcome.BarColour, QColor(0, 128, 0));
        // A full bar goes with success; the tests of aborted and failed runs expect 0.
        QCOMPARE(outcome.BarValue, outcome.BarMaximum);
        QCOMPARE(outcome.Chip, QString("ATmega644P"));

        const auto chip = Simulator(program);
        // The log tells only what the run reported, so the contents of the simulated chip are
        // checked as well.
        QVERIFY(Contains(chip->Target().Flash(), "K71-V 2.4.1 (2024-05-14)"));
        QVERIFY(Contains(chip->Target().Flash(), "K71*V 1.2 boot"));
        // The order is Lo, Hi, Ex. The log shows the Lo fuse as $E2 and the Hi fuse as 0xD8, so
        // both ways of writing hex have to arrive as plain bytes.
        QCOMPARE(chip->Target().Fuses()[0], uint8_t{0xE2});
        QCOMPARE(chip->Target().Fuses()[1], uint8_t{0xD8});
        QCOMPARE(chip->Target().Fuses()[2], uint8_t{0xFD});
    }

    // The test itself is held up inside Update(), so the press on "Abort" has to come from the
    // callback, in the middle of the run.
    void abort_during_the_flash_write_stops_the_run() {
        const CatalogCopy catalog(DemoFolder());
        Program program(catalog.Path());
        program.MainForm->show();
        bool clicked = false;
        const UpdateOutcome outcome = Update(program, 3, [&](ui::TProgForm& dialog) {
            // The callback comes at every look while the run lasts, and the status can keep its
            // text for several looks. The flag keeps it to one press, and startsWith() leaves the
            // rest of the status text open.
            if (!clicked && dialog.StatusLabel->text().startsWith("Programming/Verifying flash")) {
                clicked = true;
                QTest::mouseClick(dialog.CloseButton, Qt::LeftButton);
            }
        });
        // Checked first, so a run that ended before the press is reported as such and not as a
        // wrong log.
        QVERIFY(clicked);
        QVERIFY(outcome.Boxes.empty());
        QVERIFY(outcome.Log.contains("programming flash..."));
        QVERIFY(outcome.Log.contains("programming interrupted: Aborted."));
        QVERIFY(!outcome.Log.contains("done without any problem."));
        QCOMPARE(outcome.Status, QString("Aborted."));
        QCOMPARE(outcome.StatusColour, kStatusRed);
        QCOMPARE(outcome.BarValue, 0);
        // Written up to the interrupted page: the version text at the image's end is missing.
        QVERIFY(!Contains(Simulator(program)->Target().Flash(), "RT2-V 3.0.2"));
    }

    // Two steps on separate looks: the first silences the programmer, and a later one presses
    // "Abort" when the log shows that the run is waiting for the programmer's reset.
    void abort_while_the_line_is_dead_stops_the_run_at_once() {
        const CatalogCopy catalog(DemoFolder());
        Program program(catalog.Path());
        program.MainForm->show();
        bool silenced = false;
        bool clicked = false;
        const UpdateOutcome outcome = Update(program, 1, [&](ui::TProgForm& dialog) {
            // The fault cannot be set before Update(): the chip query that comes ahead of the
            // dialog would then fail, and the dialog would not open at all.
            if (!silenced) {
                // The chip query is done; the programmer dies before the run begins.
                Simulator(program)->Fault().Silent = true;
                silenced = true;
            } else if (!clicked && MemoLines(dialog.Memo).contains("reseting programmer")) {
                // Only a run that lets the windows work while it waits can see this click.
                clicked = true;
                QTest::mouseClick(dialog.CloseButton, Qt::LeftButton);
            }
        });
        QVERIFY(clicked);
        QVERIFY(outcome.Boxes.empty());
        // For an empty log the index is -1, for which value() gives an empty string, so the
        // comparison fails instead of reading outside the list.
        QCOMPARE(outcome.Log.value(outcome.Log.size() - 1),
                 QString("programming interrupted: Aborted."));
        QCOMPARE(outcome.Status, QString("Aborted."));
        QCOMPARE(outcome.StatusColour, kStatusRed);
    }

    // 0x1D8 is 472, more than the 255 a byte can hold. The fuses are read before and after the
    // click to show that the refusal left the chip alone.
    void a_catalog_fuse_that_is_no_byte_is_refused_before_the_dialog_opens() {
        const CatalogCopy catalog(DemoFolder());
        QFile file(catalog.Path());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Latin-1 makes one character of each byte, so reading the catalog this way loses nothing,
        // whatever its texts hold.
        QString text = QString::fromLatin1(file.readAll());
        file.close();
        // Without this entry replace() would change nothing, and the test would run on a good
        // catalog.
        QVERIFY(text.contains("Fuse_Hi_2=0xD8"));
        catalog.WriteCatalog(text.replace("Fuse_Hi_2=0xD8", "Fuse_Hi_2=0x1D8"));
        Program program(catalog.Path());
        program.MainForm->show();
        std::vector<SeenBox> boxes;
        bool dialogShown = false;
        ModalWatcher watcher([&](QWidget* modal) {
            // One sight of the dialog keeps this true, although later looks find other windows or
            // none.
            dialogShown = dialogShown || modal == program.ProgForm.get();
            AnswerIfMessageBox(modal, boxes);
        });
        program.MainForm->TreeView->setCurrentItem(ItemNode(program.MainForm->TreeView, 1));
        program.MainForm->PortBox->setEditText("SIM");
        const auto fusesBefore = Simulator(program)->Target().Fuses();
        QTest::mouseClick(program.MainForm->ButtonUpdate, Qt::LeftButton);

        QVERIFY(!dialogShown);
        // Has to come before boxes[0] is read: a failed comparison leaves the slot, so the index
        // is used only when a box was seen.
        QCOMPARE(boxes.size(), std::size_t{1});
        QCOMPARE(boxes[0].Icon, QMessageBox::Critical);
        QVERIFY(boxes[0].Text.contains("Hi fuse '0x1D8'"));
        QCOMPARE(Simulator(program)->Target().Fuses(), fusesBefore);
        QVERIFY(program.MainForm->ButtonUpdate->isEnabled());
    }

    // Two ways to fail inside the run: true spoils what is read back from the flash, false puts
    // something unreadable in the place of the firmware file.
    void a_second_run_after_a_failed_one_starts_afresh_data() {
        QTest::addColumn<bool>("linkError");
        QTest::newRow("flash that fails verification") << true;
        QTest::newRow("firmware file that cannot be read") << false;
    }
    // Runs the same item twice in one Program, so the same dialog object has to get rid of what
    // the failed run left in it.
    void a_second_run_after_a_failed_one_starts_afresh() {
        QFETCH(bool, linkError);
        const CatalogCopy catalog(DemoFolder());
        if (!linkError) {
            // A folder with the file's name still exists but cannot be read as a file. Unlike
            // taking away the read permission, this also works when the tests run as root.
            QVERIFY(QFile::remove(catalog.Folder() + "/Firmware/display.hex"));
            QVERIFY(QDir(catalog.Folder() + "/Firmware").mkdir("display.hex"));
        }
        Program program(catalog.Path());
        program.MainForm->show();
        if (linkError) {
            Simulator(program)->CorruptReads({sim::ReadCorruption::Memory::kFlash, 0, 10});
        }

        const UpdateOutcome failed = Update(program, 8);
        QVERIFY(failed.DialogShown);
        if (linkError) {
            QVERIFY(failed.Boxes.empty());
            QVERIFY(failed.Log.contains("programming interrupted: Flash programm error!"));
            const qsizetype begin = failed.Log.indexOf("*** data dump begin ***");
            const qsizetype end = failed.Log.indexOf("*** data dump end ***");
            // indexOf() gives -1 for a line that is not there. The condition asks for at least one
            // line before the dump and one between its marks: with begin at 20, end has to be 22
            // or more.
            QVERIFY(begin > 0 && end > begin + 1);
            QCOMPARE(failed.Status, QString("Flash programm error!"));
            QCOMPARE(failed.StatusColour, kStatusRed);
            QCOMPARE(failed.BarValue, 0);
        } else {
            // Not a link error: the run stops without a line of its own, and a box tells why.
            QCOMPARE(failed.Log.value(failed.Log.size() - 1), QString("loading flash file..."));
            QCOMPARE(failed.Boxes.size(), std::size_t{1});
            QCOMPARE(failed.Boxes[0].Icon, QMessageBox::Critical);
            QVERIFY(failed.Boxes[0].Text.contains("display.hex"));
            QVERIFY(!failed.Log.join('|').contains("interrupted"));
            // The folder has to go first, since QFile::copy() does not overwrite an existing name.
            QVERIFY(QDir(catalog.Folder() + "/Firmware").rmdir("display.hex"));
            QVERIFY(QFile::copy(DemoFolder() + "/Firmware/display.hex",
                                catalog.Folder() + "/Firmware/display.hex"));
        }

        const UpdateOutcome second = Update(program, 8);
        QVERIFY(second.Boxes.empty());
        QCOMPARE(second.ShownChip, QString("Unknown"));
        QCOMPARE(second.ShownStatus, QString());
        QCOMPARE(second.ShownBar, 0);
        QCOMPARE(second.ShownButton, QString("Abort"));
        // Chip, status, bar and button are already reset when the dialog shows again, while the
        // failed run's log is still there. The final log starting with the opening of the port
        // shows that the new run cleared it.
        QCOMPARE(second.ShownLog, failed.Log);
        QCOMPARE(second.Log.value(0), QString("opening serial port SIM"));
        QCOMPARE(second.Log.value(second.Log.size() - 1), QString("done without any problem."));
        QCOMPARE(second.Status, QString("Flash programmed ok."));
        QCOMPARE(second.StatusColour, kStatusGreen);
        QVERIFY(!program.ProgForm->AbortRequested);
    }

    // The refusal comes before the run's parameters are filled in, which is why FlashFile must
    // still be empty at the end.
    void an_item_without_a_variant_for_the_chip_is_refused() {
        const CatalogCopy catalog(DemoFolder());
        Program program(catalog.Path());
        program.MainForm->show();
        bool updateEnabledDuringBox = true;
        std::vector<SeenBox> boxes;
        ModalWatcher watcher([&](QWidget* modal) {
            // Read before the box is answered, because the button is enabled again once the box is
            // gone. The flag starts as true, so the test also fails if no box is seen.
            if (qobject_cast<QMessageBox*>(modal) != nullptr) {
                updateEnabledDuringBox = program.MainForm->ButtonUpdate->isEnabled();
            }
            AnswerIfMessageBox(modal, boxes);
        });
        program.MainForm->TreeView->setCurrentItem(ItemNode(program.MainForm->TreeView, 5));
        program.MainForm->PortBox->setEditText("SIM");
        QTest::mouseClick(program.MainForm->ButtonUpdate, Qt::LeftButton);

        QCOMPARE(boxes.size(), std::size_t{1});
        QCOMPARE(boxes[0].Text, QString("This item cannot be programmed using this selection!"));
        QCOMPARE(boxes[0].Caption, QString("BRELO Ostra"));
        QVERIFY(!updateEnabledDuringBox);
        QVERIFY(program.MainForm->ButtonUpdate->isEnabled());
        QCOMPARE(program.ProgForm->Parameters.FlashFile, std::string());
    }

    void a_failed_chip_query_shows_only_its_error_data() {
        QTest::addColumn<QString>("port");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<int>("code");
        // The codes are cast because the values of a row must have exactly the type their column
        // was declared with.
        QTest::newRow("no programmer answers") << "SIM" << true << int(kNotConnected);
        QTest::newRow("no such port") << "ttyOSTRA-NONE" << false << int(kPortNotAvailable);
    }
    void a_failed_chip_query_shows_only_its_error() {
        QFETCH(QString, port);
        QFETCH(bool, silent);
        QFETCH(int, code);
        const CatalogCopy catalog(DemoFolder());
        Program program(catalog.Path());
        program.MainForm->show();
        Simulator(program)->Fault().Silent = silent;
        std::vector<SeenBox> boxes;
        bool dialogShown = false;
        ModalWatcher watcher([&](QWidget* modal) {
            dialogShown = dialogShown || modal == program.ProgForm.get();
            AnswerIfMessageBox(modal, boxes);
        });
        program.MainForm->TreeView->setCurrentItem(ItemNode(program.MainForm->TreeView, 1));
        program.MainForm->PortBox->setEditText(port);
        QTest::mouseClick(program.MainForm->ButtonUpdate, Qt::LeftButton);

        QCOMPARE(boxes.size(), std::size_t{1});
        QCOMPARE(boxes[0].Icon, QMessageBox::Critical);
        QCOMPARE(boxes[0].Text, QString::fromStdString(ErrorText(code)));
        QVERIFY(!dialogShown);
        // The port name is stored before the query, so it stays in the parameters although the
        // query failed.
        QCOMPARE(program.ProgForm->Parameters.PortName, port.toStdString());
        QVERIFY(program.MainForm->ButtonUpdate->isEnabled());
    }

    void check_shows_the_programmers_identity_or_the_error_data() {
        QTest::addColumn<QString>("port");
        QTest::addColumn<bool>("answers");
        QTest::newRow("simulated programmer") << "SIM" << true;
        QTest::newRow("no such port") << "ttyOSTRA-NONE" << false;
    }
    void check_shows_the_programmers_identity_or_the_error() {
        QFETCH(QString, port);
        QFETCH(bool, answers);
        const CatalogCopy catalog(DemoFolder());
        Program program(catalog.Path());
        program.MainForm->show();
        program.MainForm->PortBox->setEditText(port);
        std::vector<SeenBox> boxes;
        ModalWatcher watcher([&](QWidget* modal) { AnswerIfMessageBox(modal, boxes); });
        QTest::mouseClick(program.MainForm->CheckButton, Qt::LeftButton);

        QCOMPARE(boxes.size(), std::size_t{1});
        if (answers) {
            // The expected text comes from asking "SIM" through a second set of ports, apart from
            // the window's own, so no identity has to be spelled out here.
            SystemPorts otherPorts;
            QCOMPARE(boxes[0].Icon, QMessageBox::Information);
            QCOMPARE(boxes[0].Text,
                     QString::fromStdString(CheckProgrammer(otherPorts, "SIM").Text));
        } else {
            QCOMPARE(boxes[0].Icon, QMessageBox::Critical);
            QCOMPARE(boxes[0].Text, QString::fromStdString(ErrorText(kPortNotAvailable)));
        }
        QCOMPARE(program.ProgForm->Parameters.PortName, port.toStdString());
        // The port was released: it opens again.
        QVERIFY(program.Ports.Open(port.toStdString()).Port != nullptr || !answers);
    }

    // Closing the dialog during a run neither aborts the run nor hides the dialog at once: the run
    // goes on to its normal end, and the dialog closes after it.
    void closing_the_dialog_waits_for_the_end_of_the_run() {
        const CatalogCopy catalog(DemoFolder());
        Program program(catalog.Path());
        program.MainForm->show();
        bool asked = false;
        const UpdateOutcome outcome = Update(program, 8, [&](ui::TProgForm& dialog) {
            if (!asked && dialog.StatusLabel->text().startsWith("Programming/Verifying flash")) {
                asked = true;
                dialog.close();  // the close box
            }
        });
        QVERIFY(asked);
        QVERIFY(outcome.DialogShown);
        // The dialog closed by itself once the run had ended; the log tells how it ended.
        QVERIFY(!program.ProgForm->isVisible());
        // Read from the form, which still exists when closed; outcome.Log is filled only if a look
        // catches the dialog open with its run ended.
        const QStringList log = MemoLines(program.ProgForm->Memo);
        QCOMPARE(log.value(log.size() - 1), QString("done without any problem."));
        QCOMPARE(program.ProgForm->CloseButton->text(), QString("Close"));
    }
};

// Provides main(). The .moc file has to be included after the class because a class with Q_OBJECT
// is defined in this source file and not in a header.
OSTRA_UI_TEST_MAIN(ProgFormTest)
#include "ProgFormTest.moc"
