// What the user does in the Qt windows reaches the forms layer, and what it shows comes back:
// typing, clicks, Enter and Escape, the tree, the port box, the picture's gesture, timers, a
// whole run on the simulated programmer with its progress, the message boxes.
#include <QComboBox>
#include <QDesktopServices>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QToolTip>
#include <QUrl>

#include "UiTestSupport.h"
#include "sim/ProgrammerSim.h"
#include "ui/qt/MessageBoxes.h"
#include "ui/qt/PictureView.h"

using namespace ostra;
using namespace ostra::uitest;
using M = forms::MainFormControls;
using P = forms::ProgFormControls;
using W = forms::WarningFormControls;

// Stands in for the desktop's web browser.
class UrlCatcher : public QObject {
    Q_OBJECT

  public:
    QList<QUrl> Opened;

  public slots:
    // QDesktopServices calls the handler by its name, through the meta-object system, so this has
    // to stay an invokable slot that takes a QUrl, and a new name must also be changed where the
    // handler is set.
    void Open(const QUrl& url) { Opened << url; }
};

namespace {

QTreeWidget* Tree(Program& program) {
    // The pointer belongs to the program's window and is valid only as long as that program lives.
    return program.Main().ControlAs<QTreeWidget>(M::TreeView);
}

QPlainTextEdit* InfoMemo(Program& program) {
    return program.Main().ControlAs<QPlainTextEdit>(M::Memo);
}

QPushButton* Button(ui::QtFormWindow& window, forms::ControlId id) {
    return window.ControlAs<QPushButton>(id);
}

// What the tree shows as the tooltip over a node, or nothing.
QString TipOver(QTreeWidget* tree, QTreeWidgetItem* node) {
    QToolTip::hideText();
    // A tip that will not go away yields a marker text that no test expects, so it cannot be taken
    // for the tip asked for below.
    if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 5000)) {
        return QStringLiteral("(the last tip stayed)");
    }
    const QPoint at = tree->visualItemRect(node).center();
    QHelpEvent help(QEvent::ToolTip, at, tree->viewport()->mapToGlobal(at));
    // The event is handled before sendEvent returns, so the next line already sees the result.
    QApplication::sendEvent(tree->viewport(), &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

}  // namespace

// Many of these tests open a modal window from a click or key press that does not return until the
// window closes. A ModalWatcher set up beforehand calls its lambda meanwhile; the lambda returns
// early until the awaited state is there, notes what it sees in local variables and then closes
// the window. The checks follow once the click or key press has returned.
class WiringTest : public QObject {
    Q_OBJECT

  private slots:
    // Emptied before each test, because a port stored by one test would otherwise be the port
    // chosen at the start of the next.
    void init() { QSettings("BRELO", "KD-Programmer").clear(); }

    void the_word_typed_and_enter_open_the_main_window_in_its_language() {
        const CatalogCopy catalog(DemoFolder());
        Program program(catalog.Path(), "K71xV");
        QSignalSpy ends(&program.Toolkit, &ui::QtToolkit::ApplicationEndRequested);
        program.Forms->Start();
        QVERIFY(program.Warning().isVisible());
        // The edit has the focus from the start, so a user can type the word without clicking
        // first.
        QCOMPARE(program.Warning().focusWidget(), program.Warning().Control(W::Edit));
        QStringList info;
        bool confirmationHidden = false;
        ModalWatcher watcher([&](QWidget* modal) {
            // The watcher may also see other modal windows, or the main window before it is shown;
            // both are passed over until the next call.
            if (modal != &program.Main() || !program.Main().isVisible()) {
                return;
            }
            // This has to be noted while the main window is open. Once the key press below
            // returns, both windows are gone and the check would prove nothing.
            confirmationHidden = !program.Warning().isVisible();
            // The info panel fills only after the selection has rested, so the window is kept open
            // until there is more than one line to read.
            if (MemoLines(InfoMemo(program)).size() > 1) {
                info = MemoLines(InfoMemo(program));
                program.Main().close();
            }
        });
        QTest::keyClicks(program.Warning().Control(W::Edit), "yes");
        // The main window opens and closes within this one key press, so all that the watcher
        // notes is complete on the next line.
        QTest::keyClick(program.Warning().Control(W::Edit), Qt::Key_Return);
        QVERIFY(!watcher.GaveUp());
        QVERIFY(confirmationHidden);
        QCOMPARE(info.value(1), QString("Main controller of the KD-7 amplifier."));
        QVERIFY(!program.Warning().isVisible());
        QCOMPARE(ends.count(), 2);  // the main window's closing, then the dialog's
    }

    void a_double_click_on_the_picture_with_ctrl_and_shift_opens_production_mode() {
        const CatalogCopy catalog(DemoFolder());
        Program program(catalog.Path());
        program.Forms->Start();
        QWidget* image = program.Warning().Control(W::Image);
        bool production = false;
        ModalWatcher watcher([&](QWidget* modal) {
            if (modal == &program.Main() && program.Main().isVisible()) {
                // The answer is taken before the window closes. NodeNamed gives null for a name
                // that is not in the tree, and this node is the sign of production mode.
                production = NodeNamed(Tree(program), "Test adapter") != nullptr;
                program.Main().close();
            }
        });
        // Both keys are held for the first press and release, while the double-click comes without
        // them. The picture therefore has to remember the keys from the earlier click, and a
        // version that looked at the double-click alone would fail here.
        const Qt::KeyboardModifiers keys = Qt::ControlModifier | Qt::ShiftModifier;
        QTest::mousePress(image, Qt::LeftButton, keys);
        QTest::mouseRelease(image, Qt::LeftButton, keys);
        QTest::mouseDClick(image, Qt::LeftButton, Qt::NoModifier);
        QVERIFY(!watcher.GaveUp());
        QVERIFY(production);
    }

    void escape_and_the_close_box_end_the_confirmation() {
        const CatalogCopy catalog(DemoFolder());
        // Each way of leaving ends the program, so each pass builds a new one with its own spy and
        // expects exactly one end request.
        for (const bool escape : {true, false}) {
            Program program(catalog.Path());
            QSignalSpy ends(&program.Toolkit, &ui::QtToolkit::ApplicationEndRequested);
            program.Forms->Start();
            if (escape) {
                QTest::keyClick(program.Warning().Control(W::Edit), Qt::Key_Escape);
            } else {
                // close() returns false when a window refuses, so this also checks that the
                // confirmation lets itself be closed.
                QVERIFY(program.Warning().close());
            }
            QVERIFY(!program.Warning().isVisible());
            QCOMPARE(ends.count(), 1);
        }
    }

    void the_tree_the_info_panel_and_the_support_button_follow_the_selection() {
        const CatalogCopy catalog(DemoFolder());
        Program program(catalog.Path());
        program.ShowMain();
        QTreeWidget* tree = Tree(program);
        QCOMPARE(program.Main().windowTitle(), QString("BRELO Ostra"));
        QCOMPARE(tree->topLevelItem(0)->text(0), QString("Amplifiers"));

        tree->setCurrentItem(NodeNamed(tree, "KD-7 amplifier main board"));
        // Shown once the selection has rested for the change delay.
        QVERIFY(InfoMemo(program)->toPlainText().isEmpty());
        // value(1) gives an empty string while the list is too short, so polling before the panel
        // is filled is harmless, where an index would not be.
        QTRY_COMPARE(MemoLines(InfoMemo(program)).value(1),
                     QString("Main controller of the KD-7 amplifier."));
        // With the cursor at the start, a long text is shown from its first line and not scrolled
        // to its end.
        QCOMPARE(InfoMemo(program)->textCursor().position(), 0);
        auto* image = qobject_cast<ui::PictureView*>(program.Main().Control(M::Image));
        QVERIFY(image->isVisible());
        // Scaled to fit, proportions kept (480 x 320), centred.
        const QRect drawn = image->PictureRect();
        QVERIFY(drawn.width() <= image->width() && drawn.height() <= image->height());
        // Fitting inside is not enough, since a tiny picture would fit too: at least one side must
        // fill the view.
        QVERIFY(drawn.width() == image->width() || drawn.height() == image->height());
        // The proportion is checked by cross-multiplying, which avoids fractions. The slack of 480
        // is one pixel of height: at 200 wide the exact height is 133.3, so 133 differs by 160 and
        // 134 by 320, both accepted, while 135 differs by 800 and fails.
        QVERIFY(qAbs(drawn.width() * 320 - drawn.height() * 480) <= 480);
        // QRect::center() rounds to whole pixels, so a centred picture may be one off when one
        // size is odd and the other even.
        QVERIFY(qAbs(drawn.center().x() - image->rect().center().x()) <= 1);
        QVERIFY(qAbs(drawn.center().y() - image->rect().center().y()) <= 1);

        // No picture: the panel says so.
        tree->setCurrentItem(NodeNamed(tree, "RT-2 remote receiver"));
        // The picture of the former item stays until the change delay has passed, so its going is
        // waited for.
        QTRY_VERIFY(!image->isVisible());
        auto* caption = program.Main().Control(M::ImagePanel)->findChild<QLabel*>();
        QCOMPARE(caption->text(), QString("No Image available"));
        QVERIFY(caption->isVisible());

        tree->setCurrentItem(NodeNamed(tree, "RT-2 tuner board"));
        QTRY_VERIFY(Button(program.Main(), M::ButtonHomepage)->isEnabled());
        UrlCatcher browser;
        // The handler takes over https addresses for the whole application, so no real browser
        // starts. It must be removed before the catcher goes out of scope, as Qt would otherwise
        // keep a handler whose object is gone.
        QDesktopServices::setUrlHandler("https", &browser, "Open");
        QTest::mouseClick(Button(program.Main(), M::ButtonHomepage), Qt::LeftButton);
        QDesktopServices::unsetUrlHandler("https");
        // The whole list is compared, so a second opening of the same page would fail as well as a
        // wrong address.
        QCOMPARE(browser.Opened, QList<QUrl>{QUrl("https://www.example.com/brelo/rt2")});
        program.Main().hide();
    }

    void a_version_code_selects_its_item_opens_its_group_and_focuses_the_tree() {
        const CatalogCopy catalog(DemoFolder());
        Program program(catalog.Path(), "RT2-V");
        program.ShowMain();
        QTreeWidget* tree = Tree(program);
        QTreeWidgetItem* item = NodeNamed(tree, "RT-2 tuner board");
        // The test selects nothing itself; the code given at the start has to have done it.
        QCOMPARE(tree->currentItem(), item);
        // A current item inside a closed group would be out of sight, so the group must be open as
        // well.
        QVERIFY(item->parent()->isExpanded());
        QCOMPARE(program.Main().focusWidget(), static_cast<QWidget*>(tree));
        QTRY_COMPARE(MemoLines(InfoMemo(program)).value(0),
                     QString("Application Version: RT2-V 3.0.2"));
        program.Main().hide();
    }

    void a_name_cut_by_the_trees_width_shows_whole_in_a_tooltip() {
        CatalogCopy catalog(DemoFolder());
        QFile file(catalog.Path());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(
            "[ITEM_1]\nNAME=Amplifier main board with the long name of its second revision\n"
            "Firmware=kd7_main.hex\n[ITEM_2]\nNAME=Tuner\nFirmware=kd7_main.hex\n");
        // Closing writes out what is still buffered, so the program started next reads the
        // complete catalog.
        file.close();
        Program program(catalog.Path());
        program.ShowMain();
        QTreeWidget* tree = Tree(program);
        tree->expandAll();
        // Gives the tree time to lay out the opened groups, as the tooltip position is taken from
        // the item's rectangle.
        QTest::qWait(50);
        QTreeWidgetItem* cut =
            NodeNamed(tree, "Amplifier main board with the long name of its second revision");
        QCOMPARE(TipOver(tree, cut), cut->text(0));
        QCOMPARE(TipOver(tree, NodeNamed(tree, "Tuner")), QString());
        program.Main().hide();
    }

    void exit_stores_the_typed_port_and_ends_the_program() {
        const CatalogCopy catalog(DemoFolder());
        Program program(catalog.Path());
        program.ShowMain();
        QSignalSpy ends(&program.Toolkit, &ui::QtToolkit::ApplicationEndRequested);
        auto* box = program.Main().ControlAs<QComboBox>(M::PortBox);
        QCOMPARE(box->currentText(), QString("ttyS0"));
        box->lineEdit()->clear();
        // The text is typed into the box's line edit as a user would, and it is a name that did
        // not come from the list, so the store has to take free text too.
        QTest::keyClicks(box->lineEdit(), "SIM:ATmega2560");
        // Enter presses the button that has the focus.
        Button(program.Main(), M::ExitButton)->setFocus();
        QTest::keyClick(Button(program.Main(), M::ExitButton), Qt::Key_Return);
        QVERIFY(!program.Main().isVisible());
        QCOMPARE(ends.count(), 1);
        // A new QSettings object reads the value back, so the check is on what was stored and not
        // on what the box still shows.
        QCOMPARE(QSettings("BRELO", "KD-Programmer").value("ComPort").toString(),
                 QString("SIM:ATmega2560"));
    }

    void the_port_box_lists_what_each_port_is_and_follows_a_plugged_adapter() {
        // Stored in lower case on purpose, and before the program starts: the match with the
        // listed ttyAMA0 has to ignore case.
        QSettings("BRELO", "KD-Programmer").setValue("ComPort", "ttyama0");
        const CatalogCopy catalog(DemoFolder());
        Program program(catalog.Path(), {}, {NamedPort("ttyS0"), NamedPort("ttyAMA0")});
        program.ShowMain();
        auto* box = program.Main().ControlAs<QComboBox>(M::PortBox);
        QCOMPARE(box->count(), 2);
        // The remembered port, as the list spells it.
        QCOMPARE(box->currentIndex(), 1);
        QCOMPARE(box->currentText(), QString("ttyAMA0"));
        program.Machine.Plug(UsbAdapter("ttyUSB0", "A50285BI"));
        // One second is allowed instead of the usual five, so the list has to notice a new adapter
        // quickly and without any action by the user.
        QTRY_COMPARE_WITH_TIMEOUT(box->count(), 3, 1000);
        // The USB adapter is put first, ahead of the ports already there. That can move the chosen
        // port to another index, which is why its text is compared further down.
        QCOMPARE(box->itemText(0), QString("ttyUSB0"));
        // The description sits in a second column of the list's model, so the text that goes into
        // the edit field stays the bare port name.
        QCOMPARE(box->model()->index(0, 1).data().toString(),
                 QString("Future Technology Devices International, Ltd FT232 Serial (UART) IC, "
                         "serial A50285BI"));
        QVERIFY(box->model()->index(0, 0).data(Qt::ToolTipRole).toString().contains("by-id"));
        // The port in use stays chosen.
        QCOMPARE(box->currentText(), QString("ttyAMA0"));
        program.Main().hide();
    }

    void check_shows_the_programmers_identity_in_a_box() {
        const CatalogCopy catalog(DemoFolder());
        Program program(catalog.Path());
        program.ShowMain();
        program.Main().ControlAs<QComboBox>(M::PortBox)->setEditText("SIM");
        std::vector<SeenBox> boxes;
        ModalWatcher watcher([&](QWidget* modal) { AnswerIfMessageBox(modal, boxes); });
        QTest::mouseClick(Button(program.Main(), M::CheckButton), Qt::LeftButton);
        // QCOMPARE leaves the test when it fails, so boxes[0] below is not reached with an empty
        // list.
        QCOMPARE(boxes.size(), std::size_t{1});
        QCOMPARE(boxes[0].Icon, QMessageBox::Information);
        QCOMPARE(boxes[0].Caption, QString("Information"));
        QVERIFY(boxes[0].Text.contains("BRELO Programmer"));
        program.Main().hide();
    }

    // The run on the user's thread: its progress lets the Abort click through, Enter closes
    // the dialog once it has ended, and the keyboard is back on "Update Firmware".
    void an_update_runs_in_the_dialog_and_gives_the_focus_back() {
        const CatalogCopy catalog(DemoFolder());
        // The pass that aborts comes last because it leaves the board erased, and a later update
        // asks about a blank board, which would disturb the plain run.
        for (const bool abort : {false, true}) {
            Program program(catalog.Path(), "K71xV");
            program.ShowMain();
            // Where the focus returns is part of this test, and keyboard focus needs an active
            // window, so that is awaited first.
            QVERIFY(QTest::qWaitForWindowActive(&program.Main()));
            // The update works on the selected item, so the test waits until its details have
            // arrived after the change delay.
            QTRY_VERIFY(!MemoLines(InfoMemo(program)).isEmpty());
            program.Main().ControlAs<QComboBox>(M::PortBox)->setEditText("SIM");
            ui::QtFormWindow& dialog = program.Prog();
            QString caption, status;
            QStringList log;
            bool clicked = false;
            bool defaultDuringRun = false;
            std::vector<SeenBox> boxes;
            ModalWatcher watcher([&](QWidget* modal) {
                // Message boxes are answered first. When one was handled the lambda stops, so the
                // dialog behind it is not touched in the same call.
                if (AnswerIfMessageBox(modal, boxes) || modal != &dialog || !dialog.isVisible()) {
                    return;
                }
                caption = dialog.windowTitle();
                QPushButton* button = Button(dialog, P::CloseButton);
                const QString text = dialog.ControlAs<QLabel>(P::StatusLabel)->text();
                if (button->text() == "Abort") {
                    // Gathered over all calls, so it is enough to catch the button as default
                    // once. Enter pressed by chance during a run must not abort it.
                    defaultDuringRun = defaultDuringRun || button->isDefault();
                    // The click waits for the flash write, since the result checked below depends
                    // on being stopped there, and the flag keeps a later call from clicking again.
                    if (abort && !clicked && text.startsWith("Programming/Verifying flash")) {
                        clicked = true;
                        QTest::mouseClick(button, Qt::LeftButton);
                    }
                    return;
                }
                // The button no longer says "Abort", so the run is over. Status and log are copied
                // before Enter closes the dialog.
                status = text;
                log = MemoLines(dialog.ControlAs<QPlainTextEdit>(P::Memo));
                // Enter goes to the log and not to the button, to show that it closes the dialog
                // wherever the focus is.
                QTest::keyClick(dialog.ControlAs<QPlainTextEdit>(P::Memo), Qt::Key_Return);
            });
            Button(program.Main(), M::ButtonUpdate)->setFocus();
            QTest::keyClick(Button(program.Main(), M::ButtonUpdate), Qt::Key_Return);
            QVERIFY(!watcher.GaveUp());
            QCOMPARE(caption, QString("Programming..."));
            QVERIFY(!defaultDuringRun);
            // In the aborting pass this proves that the click got through while the run was still
            // going, and in the other pass that there was none.
            QCOMPARE(clicked, abort);
            // Aborted during the flash write, the board is left erased, and a box says so.
            if (abort) {
                QCOMPARE(boxes.size(), std::size_t{1});
                QVERIFY(boxes[0].Text.startsWith("The board is erased"));
            }
            // The plain pass ends with "Flash programmed ok." and the aborted one with "Aborted.",
            // and the log has to agree with the status line in both.
            QCOMPARE(status, abort ? QString("Aborted.") : QString("Flash programmed ok."));
            QVERIFY(log.contains(abort ? QString("programming interrupted: Aborted.")
                                       : QString("done without any problem.")));
            QVERIFY(!dialog.isVisible());
            // The focus may come back only after further events have been handled, so it is polled
            // for.
            QTRY_COMPARE(program.Main().focusWidget(), program.Main().Control(M::ButtonUpdate));
            program.Main().hide();
        }
    }

    void installed_reads_in_a_reading_dialog_that_enter_closes_after_a_failure() {
        const CatalogCopy catalog(DemoFolder());
        Program program(catalog.Path(), "K71xV");
        program.ShowMain();
        QTRY_VERIFY(!MemoLines(InfoMemo(program)).isEmpty());
        // No such port exists, so opening it fails and the dialog stays up with the error.
        program.Main().ControlAs<QComboBox>(M::PortBox)->setEditText("ttyOSTRA-NONE");
        ui::QtFormWindow& dialog = program.Prog();
        QString caption, status;
        bool closeIsDefault = false;
        ModalWatcher watcher([&](QWidget* modal) {
            if (modal != &dialog || !dialog.isVisible()) {
                return;
            }
            caption = dialog.windowTitle();
            // The wording of the button tells when the attempt has ended; until then just the
            // caption is noted.
            if (Button(dialog, P::CloseButton)->text() == "Close") {
                status = dialog.ControlAs<QLabel>(P::StatusLabel)->text();
                // After the end the button has to be the default, the opposite of what is required
                // during a run, so that Enter can close the dialog.
                closeIsDefault = Button(dialog, P::CloseButton)->isDefault();
                QTest::keyClick(dialog.ControlAs<QPlainTextEdit>(P::Memo), Qt::Key_Return);
            }
        });
        QTest::mouseClick(Button(program.Main(), M::InstalledButton), Qt::LeftButton);
        QVERIFY(!watcher.GaveUp());
        QCOMPARE(caption, QString("Reading..."));
        QCOMPARE(status, QString("Error opening serial port. Port not available."));
        QVERIFY(closeIsDefault);
        QVERIFY(!dialog.isVisible());
        QTRY_COMPARE(program.Main().focusWidget(), program.Main().Control(M::InstalledButton));
        program.Main().hide();
    }

    void the_close_box_of_the_dialog_waits_for_the_run() {
        const CatalogCopy catalog(DemoFolder());
        Program program(catalog.Path(), "DSP-V");
        program.ShowMain();
        QTRY_VERIFY(!MemoLines(InfoMemo(program)).isEmpty());
        program.Main().ControlAs<QComboBox>(M::PortBox)->setEditText("SIM");
        ui::QtFormWindow& dialog = program.Prog();
        bool asked = false;
        bool stayedOpen = false;
        std::vector<SeenBox> boxes;
        ModalWatcher watcher([&](QWidget* modal) {
            // A board left blank by an earlier test's update is asked about: it is kept blank.
            if (AnswerIfMessageBox(modal, boxes)) {
                return;
            }
            // The status text shows that writing is under way, and the flag limits the attempt to
            // one, so the dialog is not asked again on later calls.
            if (modal == &dialog && !asked &&
                dialog.ControlAs<QLabel>(P::StatusLabel)->text().startsWith("Programming/")) {
                asked = true;
                dialog.close();
                QTest::keyClick(dialog.Control(P::Memo), Qt::Key_Escape);
                // Read right after the close request and Escape, while the run still goes on:
                // neither may take the window away at once.
                stayedOpen = dialog.isVisible();
            }
        });
        QTest::mouseClick(Button(program.Main(), M::ButtonUpdate), Qt::LeftButton);
        QVERIFY(asked);
        QVERIFY(stayedOpen);
        // The lambda presses nothing once the run has ended, so the dialog has to go by itself,
        // following the request made during the run.
        QVERIFY(!dialog.isVisible());
        // The hidden dialog keeps its controls, so the log can still be read. Its last line shows
        // that the request to close did not cut the run short.
        QCOMPARE(MemoLines(dialog.ControlAs<QPlainTextEdit>(P::Memo)).last(),
                 QString("done without any problem."));
        program.Main().hide();
    }

    void a_question_names_both_answers_and_preselects_neither() {
        // Both answers are given in turn, as a function that returned the same value each time
        // would pass with just one.
        for (const bool putBack : {true, false}) {
            bool sawQuestion = false;
            ModalWatcher watcher([&](QWidget* modal) {
                auto* box = qobject_cast<QMessageBox*>(modal);
                // The box can be reported before it is on screen, where keys and clicks would not
                // stand for what a user does.
                if (box == nullptr || !box->isVisible()) {
                    return;
                }
                sawQuestion = true;
                QCOMPARE(box->text(), QString("Put its EEPROM back?"));
                QStringList words;
                QAbstractButton* chosen = nullptr;
                for (QAbstractButton* button : box->buttons()) {
                    words << button->text();
                    // Neither button may be the default, because Enter would then pick an answer
                    // that the user had not chosen.
                    QVERIFY(!qobject_cast<QPushButton*>(button)->isDefault());
                    if (button->text() == (putBack ? "Put it back" : "Keep blank")) {
                        chosen = button;
                    }
                }
                // Styles and desktops order the buttons differently, so the words are sorted
                // before they are compared.
                words.sort();
                QCOMPARE(words, QStringList({"Keep blank", "Put it back"}));
                // Enter answers nothing.
                QTest::keyClick(box, Qt::Key_Return);
                QVERIFY(box->isVisible());
                QVERIFY(chosen != nullptr);
                chosen->click();
            });
            // The call returns once the lambda has clicked: true for the first of the two named
            // answers, false for the second.
            QCOMPARE(ui::AskChoice(nullptr, "BRELO Ostra", "Put its EEPROM back?", "Put it back",
                                   "Keep blank"),
                     putBack);
            // Without this, the pass that expects false would also succeed if no box had come up
            // at all.
            QVERIFY(sawQuestion);
        }
    }

    void a_failure_cut_off_by_the_status_line_shows_whole_under_the_pointer() {
        const CatalogCopy catalog(DemoFolder());
        // Its firmware file is not part of the demo.
        Program program(catalog.Path(), "RT2xR");
        program.ShowMain();
        QTRY_VERIFY(!MemoLines(InfoMemo(program)).isEmpty());
        program.Main().ControlAs<QComboBox>(M::PortBox)->setEditText("SIM");
        ui::QtFormWindow& dialog = program.Prog();
        std::vector<SeenBox> boxes;
        QString tip;
        QStringList log;
        ModalWatcher watcher([&](QWidget* modal) {
            // The box comes up over the dialog and is answered first; after that the lambda waits
            // until the button says "Close", when the tooltip and the log are final.
            if (AnswerIfMessageBox(modal, boxes) || modal != &dialog || !dialog.isVisible() ||
                Button(dialog, P::CloseButton)->text() != "Close") {
                return;
            }
            tip = dialog.ControlAs<QLabel>(P::StatusLabel)->toolTip();
            log = MemoLines(dialog.ControlAs<QPlainTextEdit>(P::Memo));
            QTest::mouseClick(Button(dialog, P::CloseButton), Qt::LeftButton);
        });
        QTest::mouseClick(Button(program.Main(), M::ButtonUpdate), Qt::LeftButton);
        QVERIFY(!watcher.GaveUp());
        QCOMPARE(boxes.size(), std::size_t{1});
        QVERIFY(boxes[0].Text.contains("rt2_remote.hex"));
        // The box, the tooltip and the last log line must carry the same full text, so the user
        // can read all of the failure even after the box is gone.
        QCOMPARE(tip, boxes[0].Text);
        QCOMPARE(log.last(), boxes[0].Text);
        program.Main().hide();
    }
};

OSTRA_UI_TEST_MAIN(WiringTest)
#include "WiringTest.moc"
