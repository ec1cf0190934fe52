// "Installed" beside "Check": the board's version read in the programming dialog, the result
// under the item's application version in the info panel.
#include <QSet>

#include "UiTestSupport.h"
#include "programmer/RavaRava.h"
#include "programming/ErrorText.h"
#include "sim/ProgrammerSim.h"

using namespace ostra;
using namespace ostra::uitest;

namespace {

// Expected in two places: as the application version of item 1, and as the installed version once
// that item's own firmware is in the chip.
const QString kItem1Version = "K71-V 2.4.1 (2024-05-14), Bootloader Version: K71*V 1.2 boot";

// What one press of "Installed" led to.
struct InstalledOutcome {
    bool DialogShown = false;
    QSet<QString> Statuses;  // every status line the dialog showed
    QString Chip;
    QStringList Log;
    // Filled only when the dialog stayed open; empty when it closed by itself.
    QString FinalStatus;
    bool DialogStayedOpen = false;
};

std::shared_ptr<sim::ProgrammerSim> Simulator(Program& program) {
    return program.Ports.Simulators().Programmer("SIM");
}

// Puts a demo firmware file into the simulated chip's flash, as a run would leave it.
void FlashWith(Program& program, const QString& firmware) {
    auto image = std::make_unique<TRavaRava>();
    image->LoadFlashFile((DemoFolder() + "/Firmware/" + firmware).toStdString());
    std::vector<uint8_t>& flash = Simulator(program)->Target().Flash();
    // As many bytes are copied as the chip has flash, so the image must be at least that long. The
    // whole flash is overwritten, and nothing of an earlier firmware remains for a second reading
    // to find.
    std::copy_n(image->FlashImage.begin(), flash.size(), flash.begin());
}

// Item 0 keeps the tree's present selection. The click on "Installed" returns only after the
// dialog has closed, so the watcher does its work in between: it notes each status it sees and
// closes a dialog that has come to its end.
InstalledOutcome PressInstalled(Program& program, int item, const QString& port = "SIM",
                                const std::function<void(ui::TProgForm&)>& whileReading = {}) {
    ui::TMainForm& form = *program.MainForm;
    if (item != 0) {
        form.TreeView->setCurrentItem(ItemNode(form.TreeView, item));
    }
    form.PortBox->setEditText(port);
    InstalledOutcome outcome;
    // Set up before the click, because the test's own code does not run again until the dialog is
    // gone.
    ModalWatcher watcher([&](QWidget* modal) {
        auto* dialog = qobject_cast<ui::TProgForm*>(modal);
        // Other modal windows, and the dialog while it is not visible, are left alone.
        if (dialog == nullptr || !dialog->isVisible()) {
            return;
        }
        outcome.DialogShown = true;
        outcome.Statuses.insert(dialog->StatusLabel->text());
        // The button reads "Close" only once the work is over. Before that a click on it aborts
        // the reading, so the watcher must not click yet and hands the dialog to whileReading
        // instead.
        if (dialog->CloseButton->text() != "Close") {
            if (whileReading) {
                whileReading(*dialog);
            }
            return;
        }
        // Reached only if the dialog waits for the user, as it does after an error. The click
        // below then ends it, without which the test would hang.
        outcome.DialogStayedOpen = true;
        outcome.FinalStatus = dialog->StatusLabel->text();
        QTest::mouseClick(dialog->CloseButton, Qt::LeftButton);
    });
    QTest::mouseClick(form.InstalledButton, Qt::LeftButton);
    // The form outlives its closing, so its label and log can still be read here.
    outcome.Chip = program.ProgForm->ChipLabel->text();
    outcome.Log = MemoLines(program.ProgForm->Memo);
    return outcome;
}

}  // namespace

class InstalledButtonTest : public QObject {
    Q_OBJECT

  private slots:
    void the_button_sits_before_update_and_leaves_the_other_controls_alone() {
        const CatalogCopy catalog(DemoFolder());
        Program program(catalog.Path());
        ui::TMainForm& form = *program.MainForm;
        QCOMPARE(form.InstalledButton->text(), QString("Installed"));
        QCOMPARE(form.CheckButton->text(), QString("Check"));
        QCOMPARE(form.CheckButton->geometry(), QRect(80, 16, 49, 25));
        QCOMPARE(form.ButtonHomepage->geometry(),
                 QRect(std::max(209, form.GroupBox2->geometry().right() + 10), 12, 97, 41));
        QCOMPARE(form.ButtonUpdate->geometry(), QRect(444, 12, 97, 41));
        const QRect installed = form.InstalledButton->geometry();
        QVERIFY(installed.left() > form.ButtonHomepage->geometry().right());
        QVERIFY(installed.right() < form.ButtonUpdate->geometry().left());
        // Like "Check", it stays out of the keyboard's tab order.
        QCOMPARE(form.InstalledButton->focusPolicy(), Qt::ClickFocus);
        // "Exit" still follows "Update" directly, so the new button has not slipped in between
        // them.
        QCOMPARE(form.ButtonUpdate->nextInFocusChain(), form.ExitButton);
    }

    void the_installed_version_shows_under_the_application_version_data() {
        QTest::addColumn<QString>("flash");
        QTest::addColumn<QString>("line");
        QTest::newRow("the item's own firmware")
            << "kd7_main.hex"
            << "Installed Version: " + kItem1Version + " (up to date)";
        QTest::newRow("the item's previous release")
            << "kd7_main-2.3.0.hex"
            << "Installed Version: K71-V 2.3.0 (2023-11-02), Bootloader Version: K71*V 1.2 boot "
               "(update available)";
        QTest::newRow("another board's firmware") << "rt2_tuner.hex"
                                                  << "Installed Version: not recognised";
    }
    void the_installed_version_shows_under_the_application_version() {
        QFETCH(QString, flash);
        QFETCH(QString, line);
        const CatalogCopy catalog(DemoFolder());
        Program program(catalog.Path());
        program.MainForm->show();
        // The chip must hold the firmware before the button is pressed, as that press does the
        // reading.
        FlashWith(program, flash);

        const InstalledOutcome outcome = PressInstalled(program, 1);
        QVERIFY(outcome.DialogShown);
        // After a good reading the dialog closes by itself, without the watcher's click.
        QVERIFY(!outcome.DialogStayedOpen);
        QVERIFY(!program.ProgForm->isVisible());
        QCOMPARE(outcome.Chip, QString("ATmega644P"));
        // Looked up among the statuses collected on the way, because the dialog has already gone.
        QVERIFY(outcome.Statuses.contains("Reading flash ok."));
        const QStringList memo = MemoLines(program.MainForm->Memo);
        QCOMPARE(memo.value(0), "Application Version: " + kItem1Version);
        QCOMPARE(memo.value(1), line);
        // Without a confirmation word the texts are the German ones.
        QCOMPARE(memo.value(2), QString("Hauptcontroller des KD-7 Verstaerkers."));
        QVERIFY(program.MainForm->InstalledButton->isEnabled());
        QCOMPARE(program.ProgForm->Parameters.PortName, std::string("SIM"));
    }

    void a_second_reading_replaces_the_line_and_another_item_drops_it() {
        const CatalogCopy catalog(DemoFolder());
        Program program(catalog.Path());
        program.MainForm->show();
        FlashWith(program, "kd7_main.hex");
        PressInstalled(program, 1);
        QCOMPARE(MemoLines(program.MainForm->Memo).value(1),
                 "Installed Version: " + kItem1Version + " (up to date)");

        // The same chip seen from item 3: its text is not on the board.
        PressInstalled(program, 3);
        QStringList memo = MemoLines(program.MainForm->Memo);
        QCOMPARE(memo.value(0), QString("Application Version: RT2-V 3.0.2"));
        QCOMPARE(memo.value(1), QString("Installed Version: not recognised"));
        // The new result must take the old one's line: two readings still leave one such line.
        QCOMPARE(memo.filter("Installed Version").size(), 1);

        FlashWith(program, "rt2_tuner.hex");
        // Item 0 leaves item 3 selected. The chip now holds that item's firmware, so the same
        // selection changes from not recognised to up to date.
        PressInstalled(program, 0);
        memo = MemoLines(program.MainForm->Memo);
        QCOMPARE(memo.value(1), QString("Installed Version: RT2-V 3.0.2 (up to date)"));
        QCOMPARE(memo.filter("Installed Version").size(), 1);

        program.MainForm->TreeView->setCurrentItem(ItemNode(program.MainForm->TreeView, 8));
        // Retried until the panel shows item 8; only then does the missing line say something
        // about the new item.
        QTRY_COMPARE(MemoLines(program.MainForm->Memo).value(0),
                     QString("Application Version: DSP-V 1.3.0"));
        QCOMPARE(MemoLines(program.MainForm->Memo).filter("Installed Version").size(), 0);
    }

    void a_link_error_stays_in_the_dialog_and_leaves_the_info_panel_data() {
        QTest::addColumn<QString>("port");
        QTest::addColumn<bool>("abort");
        QTest::addColumn<int>("code");
        QTest::newRow("no such port") << "ttyOSTRA-NONE" << false << int(kPortNotAvailable);
        QTest::newRow("abort while reading") << "SIM" << true << int(kAborted);
    }
    void a_link_error_stays_in_the_dialog_and_leaves_the_info_panel() {
        QFETCH(QString, port);
        QFETCH(bool, abort);
        QFETCH(int, code);
        const CatalogCopy catalog(DemoFolder());
        Program program(catalog.Path());
        program.MainForm->show();
        // A blank chip: the whole flash is read, which gives "Abort" its chance.
        program.MainForm->TreeView->setCurrentItem(ItemNode(program.MainForm->TreeView, 1));
        // The panel is filled some time after the selection, so its text is copied only once there
        // is some.
        QTRY_VERIFY(!MemoLines(program.MainForm->Memo).isEmpty());
        const QStringList before = MemoLines(program.MainForm->Memo);

        bool clicked = false;
        const InstalledOutcome outcome =
            PressInstalled(program, 1, port, [&](ui::TProgForm& dialog) {
                // The watcher may see the reading status many times; clicked limits the test to
                // one press of "Abort".
                if (abort && !clicked && dialog.StatusLabel->text().startsWith("Reading flash")) {
                    clicked = true;
                    QTest::mouseClick(dialog.CloseButton, Qt::LeftButton);
                }
            });
        // Shows that the abort row did reach the flash reading, and that the row with the missing
        // port did not click.
        QCOMPARE(clicked, abort);
        QVERIFY(outcome.DialogStayedOpen);
        QCOMPARE(outcome.FinalStatus, QString::fromStdString(ErrorText(code)));
        // On an empty log the index is -1, for which value gives an empty text, so the comparison
        // fails without a crash.
        QCOMPARE(outcome.Log.value(outcome.Log.size() - 1),
                 QString::fromStdString("reading interrupted: " + ErrorText(code)));
        QCOMPARE(MemoLines(program.MainForm->Memo), before);
        QVERIFY(program.MainForm->InstalledButton->isEnabled());
        QVERIFY(program.Ports.Open("SIM").Port != nullptr);  // released
    }
};

OSTRA_UI_TEST_MAIN(InstalledButtonTest)
#include "InstalledButtonTest.moc"
