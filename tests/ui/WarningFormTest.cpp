/*
 * Checks the confirmation dialog in front of the main window: which words and mouse gestures open
 * the main window, in which language and mode it then appears, and what the dialog shows as safety
 * text and caption. A key or click that opens the main window returns only after that window has
 * closed, so VisitMainWindow() installs a watcher beforehand that fills a MainWindowVisit and
 * closes the window. Signal spies on both windows then tell which of them asked for the end of the
 * program. One test starts the program as a separate process instead.
 */
#include <QProcess>
#include <QSignalSpy>

#include "UiTestSupport.h"
#include "ui/ProgramVersion.h"
#include "ui/TreeViewData.h"

using namespace ostra;
using namespace ostra::uitest;

namespace {

// What the main window showed while it was open over the hidden confirmation dialog.
struct MainWindowVisit {
    // Still false after the key or click if the main window never came up.
    bool Seen = false;
    // Starts with the value the tests reject, so a look that never took place cannot pass for a
    // hidden dialog.
    bool ConfirmationVisible = true;
    bool ProductionMode = false;
    // Taken at the first look, together with the mode. InfoLines follows on a later look, when the
    // selected board's texts are in.
    QStringList Tree;
    QStringList InfoLines;
};

// Looks at the main window once it is up: selects the demo's first board, waits for its
// texts, then closes the window.
std::unique_ptr<ModalWatcher> VisitMainWindow(Program& program, MainWindowVisit& visit) {
    // Holds both arguments by reference, so the caller has to declare them before the watcher it
    // gets back.
    return std::make_unique<ModalWatcher>([&program, &visit](QWidget* modal) {
        ui::TMainForm* mainForm = program.MainForm.get();
        if (modal != mainForm || !mainForm->isVisible()) {
            return;
        }
        // The first look records the state and then selects the board. It returns at once so that
        // the event loop can go on before the texts are read.
        if (!visit.Seen) {
            visit.Seen = true;
            visit.ConfirmationVisible = program.WarningForm->isVisible();
            visit.ProductionMode = mainForm->ProductionMode;
            visit.Tree = TreeLines(mainForm->TreeView);
            mainForm->SelectItemByVersion("K71+V");
            return;
        }
        // These opening words show that the board's texts have arrived; until then the looks go
        // on. If they never came, the watcher would force the window shut after its time limit,
        // and GaveUp() would report it.
        if (mainForm->Memo->toPlainText().startsWith("Application Version: ")) {
            visit.InfoLines = MemoLines(mainForm->Memo);
            // Closing ends the modal loop, so the key or click in the test can return.
            mainForm->close();
        }
    });
}

}  // namespace

class WarningFormTest : public QObject {
    Q_OBJECT

  private slots:
    void version_prints_the_captions_version_without_a_display() {
        QProcess ostra;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("DISPLAY");
        environment.remove("WAYLAND_DISPLAY");
        // OSTRA_UI_TEST_MAIN sets this variable for the test process when it is empty, and the
        // child would inherit it. With it the program could start its windows even without a
        // display, and the test would prove nothing.
        environment.remove("QT_QPA_PLATFORM");
        ostra.setProcessEnvironment(environment);
        ostra.start(OSTRA_GUI_PATH, {"--version"});
        // Also false if the program could not be started, so the exit code below belongs to a run
        // that really ended.
        QVERIFY(ostra.waitForFinished(30000));
        QCOMPARE(ostra.exitCode(), 0);
        // The expected output is the rest of the caption after "Version ", which is 8 characters
        // long: a caption ending in "Version 2.1.0 B7" gives "2.1.0 B7" and a line end.
        const QString caption = OSTRA_EXPECTED_CAPTION;
        QCOMPARE(QString::fromUtf8(ostra.readAllStandardOutput()),
                 caption.mid(caption.indexOf("Version ") + 8) + "\n");
    }

    // The rows set out the rule: the whole word counts, in upper or lower case, with no space
    // around it. A yes gives English texts and a ja German ones. Where the window stays shut,
    // firstInfoLine is empty and is not compared.
    void the_typed_word_decides_whether_the_main_window_opens_and_in_which_language_data() {
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("pressEnter");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("firstInfoLine");

        const QString english = "Main controller of the KD-7 amplifier.";
        const QString german = "Hauptcontroller des KD-7 Verstaerkers.";
        QTest::newRow("YES by OK") << "YES" << false << true << english;
        QTest::newRow("yes by Enter") << "yes" << true << true << english;
        QTest::newRow("Yes") << "Yes" << false << true << english;
        QTest::newRow("ja") << "ja" << true << true << german;
        QTest::newRow("JA") << "JA" << false << true << german;
        QTest::newRow("jA") << "jA" << false << true << german;
        QTest::newRow("leading space") << " yes" << false << false << QString();
        QTest::newRow("trailing space") << "yes " << true << false << QString();
        QTest::newRow("Y alone") << "Y" << false << false << QString();
        QTest::newRow("empty") << "" << true << false << QString();
        QTest::newRow("no") << "no" << false << false << QString();
    }
    void the_typed_word_decides_whether_the_main_window_opens_and_in_which_language() {
        QFETCH(QString, word);
        QFETCH(bool, pressEnter);
        QFETCH(bool, opens);
        QFETCH(QString, firstInfoLine);

        const CatalogCopy catalog(DemoFolder());
        Program program(catalog.Path());
        // A spy counts only what is emitted after its creation, so both are set up before the
        // dialog shows.
        QSignalSpy warningEnds(program.WarningForm.get(),
                               &ui::TWarningForm::ApplicationEndRequested);
        QSignalSpy mainEnds(program.MainForm.get(), &ui::TMainForm::ApplicationEndRequested);
        program.WarningForm->show();
        // hasFocus() is false while the window is not the active one, which can happen on a
        // platform without a window manager. focusWidget() still tells which widget the keys are
        // meant for.
        QVERIFY(program.WarningForm->Edit->hasFocus() ||
                program.WarningForm->focusWidget() == program.WarningForm->Edit);

        MainWindowVisit visit;
        const auto watcher = VisitMainWindow(program, visit);
        QTest::keyClicks(program.WarningForm->Edit, word);
        if (pressEnter) {
            QTest::keyClick(program.WarningForm->Edit, Qt::Key_Return);
        } else {
            QTest::mouseClick(program.WarningForm->BtnOk, Qt::LeftButton);
        }

        QVERIFY(!watcher->GaveUp());
        QCOMPARE(visit.Seen, opens);
        // In every case the confirmation dialog is closed last, which ends the program.
        QVERIFY(!program.WarningForm->isVisible());
        QCOMPARE(warningEnds.count(), 1);
        // Each window asks for the end once when it closes. After an accepted word both have
        // closed, so both spies count one.
        QCOMPARE(mainEnds.count(), opens ? 1 : 0);
        if (opens) {
            QVERIFY(!visit.ConfirmationVisible);
            QVERIFY(!visit.ProductionMode);
            QVERIFY(!visit.Tree.join('|').contains("Production"));
            QVERIFY(visit.InfoLines.size() > 1);
            QCOMPARE(visit.InfoLines[1], firstInfoLine);
        }
    }

    // Ctrl and Shift, both held at the first press of the double-click, decide on production mode.
    // Keys held at the second press or at an earlier, separate press do not count, and further
    // keys at the first press do no harm.
    void the_picture_gesture_opens_the_main_window_without_the_word_data() {
        QTest::addColumn<int>("earlierPress");  // a separate press before the double-click
        QTest::addColumn<int>("firstPress");
        QTest::addColumn<int>("secondPress");
        QTest::addColumn<bool>("production");

        // Kept as int to match the columns. Since "no keys" is itself 0, a row without an earlier
        // press is marked with -1.
        const int none = Qt::NoModifier;
        const int keys = Qt::ControlModifier | Qt::ShiftModifier;
        const int more = keys | Qt::AltModifier;
        QTest::newRow("plain double-click") << -1 << none << none << false;
        QTest::newRow("keys at both presses") << -1 << keys << keys << true;
        QTest::newRow("keys at the first press only") << -1 << keys << none << true;
        QTest::newRow("further keys do not matter") << -1 << more << none << true;
        QTest::newRow("keys at the second press only") << -1 << none << keys << false;
        QTest::newRow("one key of the pair")
            << -1 << int(Qt::ControlModifier) << int(Qt::ControlModifier) << false;
        QTest::newRow("keys at an earlier, separate press") << keys << none << none << false;
    }
    void the_picture_gesture_opens_the_main_window_without_the_word() {
        QFETCH(int, earlierPress);
        QFETCH(int, firstPress);
        QFETCH(int, secondPress);
        QFETCH(bool, production);

        const CatalogCopy catalog(DemoFolder());
        Program program(catalog.Path());
        QSignalSpy warningEnds(program.WarningForm.get(),
                               &ui::TWarningForm::ApplicationEndRequested);
        QSignalSpy mainEnds(program.MainForm.get(), &ui::TMainForm::ApplicationEndRequested);
        program.WarningForm->show();
        QWidget* image = program.WarningForm->Image;
        // The dialog sees this click before the double-click and must not carry its keys over to
        // it.
        if (earlierPress >= 0) {
            QTest::mousePress(image, Qt::LeftButton, Qt::KeyboardModifiers(earlierPress));
            QTest::mouseRelease(image, Qt::LeftButton, Qt::KeyboardModifiers(earlierPress));
        }

        MainWindowVisit visit;
        const auto watcher = VisitMainWindow(program, visit);
        // Press and release are sent apart from the double-click because mouseDClick() takes only
        // one set of keys, and the rows need different ones for the two halves.
        QTest::mousePress(image, Qt::LeftButton, Qt::KeyboardModifiers(firstPress));
        QTest::mouseRelease(image, Qt::LeftButton, Qt::KeyboardModifiers(firstPress));
        QTest::mouseDClick(image, Qt::LeftButton, Qt::KeyboardModifiers(secondPress));

        QVERIFY(!watcher->GaveUp());
        QVERIFY(visit.Seen);
        QVERIFY(!visit.ConfirmationVisible);
        QCOMPARE(visit.ProductionMode, production);
        // The tree has to agree with the mode: its production entry is there in production mode
        // and absent otherwise.
        QCOMPARE(visit.Tree.join('|').contains("Production: Test adapter"), production);
        // The edit is empty, so the texts are the German ones.
        QCOMPARE(visit.InfoLines.value(1), QString("Hauptcontroller des KD-7 Verstaerkers."));
        // The dialog was hidden, not closed: the main window's closing ends the program.
        QCOMPARE(warningEnds.count(), 0);
        QCOMPARE(mainEnds.count(), 1);
    }

    void closing_the_dialog_ends_the_program() {
        const CatalogCopy catalog(DemoFolder());
        Program program(catalog.Path());
        QSignalSpy warningEnds(program.WarningForm.get(),
                               &ui::TWarningForm::ApplicationEndRequested);
        program.WarningForm->show();
        // No main window was opened here, so the dialog's own closing has to ask for the end of
        // the program.
        QVERIFY(program.WarningForm->close());
        QCOMPARE(warningEnds.count(), 1);
    }

    void shows_the_safety_lines_of_the_version_section_only() {
        CatalogCopy catalog;
        // This catalog has an Info entry in another section, a gap at Info_2 and a number past the
        // scan. The gap must neither end the search nor leave a blank line.
        catalog.WriteCatalog(
            "[ITEM_1]\nInfo_2=not a safety line\n"
            "[VERSION]\nInfo_1=Switch the device off.\nInfo_3=Do not disconnect anything.\n"
            "Info_100=beyond the scan\n");
        Program program(catalog.Path());
        program.WarningForm->show();
        QCOMPARE(MemoLines(program.WarningForm->Memo),
                 QStringList({"Switch the device off.", "Do not disconnect anything."}));
        // With the cursor at the start, a text longer than the memo shows its first line and not
        // its last.
        QCOMPARE(program.WarningForm->Memo->textCursor().position(), 0);
    }

    void without_a_catalog_the_safety_text_is_empty_and_the_word_still_works() {
        CatalogCopy emptyFolder;
        Program program(emptyFolder.Path());
        program.WarningForm->show();
        QCOMPARE(program.WarningForm->Memo->toPlainText(), QString());

        bool opened = false;
        ModalWatcher watcher([&](QWidget* modal) {
            if (modal == program.MainForm.get()) {
                // One flag for two conditions: it stays false if the main window never opens and
                // also if its tree has entries.
                opened = program.MainForm->TreeView->topLevelItemCount() == 0;
                program.MainForm->close();
            }
        });
        QTest::keyClicks(program.WarningForm->Edit, "JA");
        // The Enter key of the number pad; the table of words uses Key_Return, so both keys are
        // covered.
        QTest::keyClick(program.WarningForm->Edit, Qt::Key_Enter);
        QVERIFY(opened);
    }

    void the_caption_carries_the_programs_four_part_version() {
        const CatalogCopy catalog(DemoFolder());
        Program program(catalog.Path());
        // Before the dialog is shown it has the caption without a version; showing it brings the
        // version in.
        QCOMPARE(program.WarningForm->windowTitle(), QString("BRELO KD Firmware Programmer"));
        program.WarningForm->show();
        QCOMPARE(program.WarningForm->windowTitle(), QString(OSTRA_EXPECTED_CAPTION));
    }

    void the_caption_form_data() {
        QTest::addColumn<bool>("hasVersion");
        QTest::addColumn<QList<int>>("parts");
        QTest::addColumn<QString>("caption");
        QTest::newRow("2.1.0.7") << true << QList<int>{2, 1, 0, 7}
                                 << "Brelo Ostra Version 2.1.0 B7";
        QTest::newRow("largest parts") << true << QList<int>{65535, 0, 65535, 65535}
                                       << "Brelo Ostra Version 65535.0.65535 B65535";
        QTest::newRow("no version") << false << QList<int>{} << "BRELO KD Firmware Programmer";
    }
    void the_caption_form() {
        QFETCH(bool, hasVersion);
        QFETCH(QList<int>, parts);
        QFETCH(QString, caption);
        // Stays empty for the row without a version. The list of parts is empty there too, so it
        // may be indexed only when hasVersion is true.
        std::optional<ui::FileVersion> version;
        if (hasVersion) {
            version =
                ui::FileVersion{static_cast<uint16_t>(parts[0]), static_cast<uint16_t>(parts[1]),
                                static_cast<uint16_t>(parts[2]), static_cast<uint16_t>(parts[3])};
        }
        QCOMPARE(QString::fromStdString(ui::ConfirmationCaption(version)), caption);
    }
};

OSTRA_UI_TEST_MAIN(WarningFormTest)
#include "WarningFormTest.moc"
