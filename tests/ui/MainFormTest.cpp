/*
 * Drives the main window as a user would and checks what it shows and stores. The usual path is a
 * temporary copy of a catalog folder, a Program built on it, ShowMain to set the language word and
 * the mode before the window appears, and Select to pick a node. The info panel follows the
 * selection through a timer, so checks on its texts wait for that timer or poll. The stored port
 * outlives a Program, which is why the settings are cleared before each test.
 */
#include <QDesktopServices>
#include <QSettings>
#include <QSignalSpy>
#include <QUrl>

#include "UiTestSupport.h"
#include "ui/TreeViewData.h"

using namespace ostra;
using namespace ostra::uitest;

// Stands in for the desktop's web browser.
class UrlCatcher : public QObject {
    Q_OBJECT

  public:
    QList<QUrl> Opened;

  public slots:
    // QDesktopServices calls this by its name through the meta-object system, so it has to stay a
    // slot named Open that takes a QUrl.
    void Open(const QUrl& url) { Opened << url; }
};

namespace {

// The main window as the confirmation dialog opens it, without running it modally.
void ShowMain(Program& program, const QString& word = "YES", bool production = false) {
    // Word and mode are set ahead of show() because the tests read the filled tree right after it.
    program.WarningForm->Edit->setText(word);
    program.MainForm->ProductionMode = production;
    program.MainForm->show();
}

// Selects a node as the user would and waits for the info panel to follow it.
void Select(Program& program, QTreeWidgetItem* node) {
    // A failed check in this helper returns from the helper alone; the calling test runs on,
    // though marked as failed. The check also keeps a null node from clearing the selection.
    QVERIFY(node != nullptr);
    program.MainForm->TreeView->setCurrentItem(node);
    // An idle timer means the panel has caught up. If the node was already selected and the timer
    // is not running, this returns at once.
    QTRY_VERIFY(!program.MainForm->ChangeDelay->isActive());
}

}  // namespace

class MainFormTest : public QObject {
    Q_OBJECT

  private slots:
    // Runs before each test and each data row, so a port stored by one cannot decide what the next
    // one is offered.
    void init() { QSettings("BRELO", "KD-Programmer").clear(); }

    void lists_the_catalog_as_groups_of_items_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("production");
        QTest::addColumn<QStringList>("tree");

        const QStringList demo = {
            "Amplifiers: KD-7 amplifier main board, KD-7 front panel",
            "Boards: Power supply monitor, Display board",
            "File Not Found: RT-2 remote receiver",
            "Tuners: RT-2 tuner board",
        };
        QStringList demoProduction = demo;
        // Groups are expected in alphabetical order: index 3 puts Production behind File Not Found
        // and ahead of Tuners.
        demoProduction.insert(3, "Production: Test adapter");
        const QStringList worked = {
            "Amplifiers: Amplifier main board",
            "Boards: Display board",
            "File Not Found: Tuner board",
        };
        QTest::newRow("demo") << DemoFolder() << false << demo;
        QTest::newRow("demo, production") << DemoFolder() << true << demoProduction;
        QTest::newRow("worked example") << WorkedExampleFolder() << false << worked;
        // Here the group is spelled in lower case and still comes last, since p follows the
        // initials A, B and F.
        QTest::newRow("worked example, production")
            << WorkedExampleFolder() << true << (worked + QStringList{"production: Test adapter"});
    }
    void lists_the_catalog_as_groups_of_items() {
        QFETCH(QString, folder);
        QFETCH(bool, production);
        QFETCH(QStringList, tree);
        const CatalogCopy catalog(folder);
        Program program(catalog.Path());
        ShowMain(program, "YES", production);
        QCOMPARE(TreeLines(program.MainForm->TreeView), tree);
        QCOMPARE(program.MainForm->windowTitle(), QString("BRELO Ostra"));
        // Item nodes carry their number, group nodes nothing.
        QVERIFY(!ui::NodeData(program.MainForm->TreeView->topLevelItem(0)));
        QCOMPARE(ui::NodeData(program.MainForm->TreeView->topLevelItem(0)->child(0))->ItemNumber,
                 1);
    }

    void the_info_panel_follows_the_selection() {
        const CatalogCopy catalog(DemoFolder());
        Program program(catalog.Path());
        // The lower-case word still selects the English texts that are compared below.
        ShowMain(program, "yes");
        ui::TMainForm& form = *program.MainForm;

        // An item with picture, bootloader version and homepage.
        Select(program, ItemNode(form.TreeView, 1));
        QVERIFY(form.Image->isVisible());
        QCOMPARE(form.ImagePanelText->text(), QString());
        QCOMPARE(MemoLines(form.Memo),
                 QStringList({"Application Version: K71-V 2.4.1 (2024-05-14), Bootloader "
                              "Version: K71*V 1.2 boot",
                              "Main controller of the KD-7 amplifier.",
                              "Controls the power stages, the protection relays and the front "
                              "panel bus.",
                              "The update keeps the calibration stored in the EEPROM."}));
        // Filling the memo must leave the cursor at the start, so that a long text is shown from
        // its first line.
        QCOMPARE(form.Memo->textCursor().position(), 0);
        QVERIFY(form.ButtonHomepage->isEnabled());
        // Scaled to fit, proportions kept (480 x 320), centred.
        const QRect drawn = form.Image->PictureRect();
        QVERIFY(drawn.width() <= form.Image->width() && drawn.height() <= form.Image->height());
        // At least one side has to touch the frame, which rules out a picture that fits but is
        // smaller than it could be.
        QVERIFY(drawn.width() == form.Image->width() || drawn.height() == form.Image->height());
        // Exact proportions would make both products equal. One pixel of height is worth 480, so
        // the limit allows for rounding: a width of 200 ideally needs a height of 133.3, and 133
        // gives 64000 against 63840, a difference of 160.
        QVERIFY(qAbs(drawn.width() * 320 - drawn.height() * 480) <= 480);
        // One pixel of play is needed because an odd remainder cannot be split evenly between the
        // two sides.
        QVERIFY(qAbs(drawn.center().x() - form.Image->rect().center().x()) <= 1);
        QVERIFY(qAbs(drawn.center().y() - form.Image->rect().center().y()) <= 1);

        // A missing firmware file and no picture.
        Select(program, ItemNode(form.TreeView, 4));
        QVERIFY(!form.Image->isVisible());
        QCOMPARE(form.ImagePanelText->text(), QString("No Image available"));
        // Without a firmware file the label remains, with its trailing space and nothing after it.
        QCOMPARE(MemoLines(form.Memo).value(0), QString("Application Version: "));
        QVERIFY(!form.ButtonHomepage->isEnabled());

        // A JPEG picture clears the text again; a binary firmware file gives its version.
        Select(program, ItemNode(form.TreeView, 3));
        QVERIFY(form.Image->isVisible());
        QVERIFY(!form.Image->Picture().isNull());
        QCOMPARE(form.ImagePanelText->text(), QString());
        QCOMPARE(MemoLines(form.Memo).value(0), QString("Application Version: RT2-V 3.0.2"));
        Select(program, ItemNode(form.TreeView, 2));
        QCOMPARE(MemoLines(form.Memo).value(0), QString("Application Version: K7P-V 1.08"));
        // Goes back to item 3 so that it is the last item shown before the group; the homepage
        // opened below must be its own.
        Select(program, ItemNode(form.TreeView, 3));

        // A group: picture and texts go, the homepage of the last item stays.
        Select(program, form.TreeView->topLevelItem(0));
        // A group has neither picture nor text of its own, so what the last item left in the panel
        // has to be cleared.
        QVERIFY(!form.Image->isVisible());
        QCOMPARE(form.Memo->toPlainText(), QString());
        QVERIFY(form.ButtonHomepage->isEnabled());
        UrlCatcher browser;
        // Catches https links for the length of one click, so that no real browser opens. The
        // handler is removed before the catcher goes out of scope, as Qt would otherwise keep a
        // pointer to it.
        QDesktopServices::setUrlHandler("https", &browser, "Open");
        QTest::mouseClick(form.ButtonHomepage, Qt::LeftButton);
        QDesktopServices::unsetUrlHandler("https");
        QCOMPARE(browser.Opened, QList<QUrl>{QUrl("https://www.example.com/brelo/rt2")});
    }

    void a_picture_that_cannot_be_loaded_shows_no_image_available() {
        const CatalogCopy catalog(DemoFolder());
        // Overwrites the picture in the temporary copy. The file still exists under its name, so
        // this covers a failed decode and not a missing file.
        QFile broken(catalog.Folder() + "/Images/kd7_main.png");
        QVERIFY(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
        broken.write("not a picture");
        // Closing writes the buffered bytes to disk before the program reads the file.
        broken.close();
        Program program(catalog.Path());
        ShowMain(program);
        Select(program, ItemNode(program.MainForm->TreeView, 1));
        QVERIFY(!program.MainForm->Image->isVisible());
        QCOMPARE(program.MainForm->ImagePanelText->text(), QString("No Image available"));
        // The broken picture must not hold up the texts: the version line is still filled in.
        QVERIFY(MemoLines(program.MainForm->Memo).value(0).contains("K71-V 2.4.1"));
    }

    void the_selection_is_shown_only_after_it_has_rested() {
        const CatalogCopy catalog(DemoFolder());
        Program program(catalog.Path());
        ShowMain(program);
        ui::TMainForm& form = *program.MainForm;
        form.TreeView->setCurrentItem(ItemNode(form.TreeView, 1));
        form.TreeView->setCurrentItem(ItemNode(form.TreeView, 2));
        // No events have been handled since the two selections, so the timer cannot have fired yet
        // and the memo must still be empty.
        QCOMPARE(form.Memo->toPlainText(), QString());
        // Once the timer fires, the text belongs to item 2; item 1 was passed over too quickly to
        // be shown.
        QTRY_COMPARE(MemoLines(form.Memo).value(0), QString("Application Version: K7P-V 1.08"));
    }

    void the_language_of_the_info_lines_follows_the_word_data() {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("line");
        QTest::newRow("YES") << "YES"
                             << "Receiver board of the RT-2 tuner.";
        QTest::newRow("yes") << "yes"
                             << "Receiver board of the RT-2 tuner.";
        QTest::newRow("JA") << "JA"
                            << "Empfangsplatine des RT-2 Tuners.";
        // YES in either case gives English; the other words tried here, JA and the empty one, give
        // German.
        QTest::newRow("empty") << ""
                               << "Empfangsplatine des RT-2 Tuners.";
    }
    void the_language_of_the_info_lines_follows_the_word() {
        QFETCH(QString, word);
        QFETCH(QString, line);
        const CatalogCopy catalog(DemoFolder());
        Program program(catalog.Path());
        ShowMain(program, word);
        Select(program, ItemNode(program.MainForm->TreeView, 3));
        // Skips the version line and takes the first info line. value(0) yields an empty string on
        // a short list, so a missing line fails the comparison instead of crashing.
        QCOMPARE(MemoLines(program.MainForm->Memo).mid(1).value(0), line);
        // One version line and two info lines: the lines of the other language must not be listed
        // as well.
        QCOMPARE(MemoLines(program.MainForm->Memo).size(), 3);
    }

    void a_version_code_on_the_command_line_selects_its_item_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("item");  // 0: nothing selected
        // Item 1 has the version K71-V; the x stands where the fourth character is ignored, so the
        // code matches.
        QTest::newRow("fourth character free") << "K71xV" << 1;
        QTest::newRow("exact pattern") << "RT2-V" << 3;
        QTest::newRow("item with a missing file") << "RT2+R" << 4;
        // Without its fifth character the code matches nothing, even though the first three
        // characters fit item 1.
        QTest::newRow("four characters") << "K71x" << 0;
        QTest::newRow("case matters") << "k71xV" << 0;
        QTest::newRow("none") << "" << 0;
    }
    void a_version_code_on_the_command_line_selects_its_item() {
        QFETCH(QString, code);
        QFETCH(int, item);
        const CatalogCopy catalog(DemoFolder());
        Program program(catalog.Path(), code.toStdString());
        ShowMain(program);
        // focusWidget() gives null while no window of the program is active, so the focus check at
        // the end needs this wait.
        QVERIFY(QTest::qWaitForWindowActive(program.MainForm.get()));
        const auto selected = ui::NodeData(program.MainForm->TreeView->currentItem());
        QCOMPARE(selected ? selected->ItemNumber : 0, item);
        if (item != 0) {
            // The item sits inside a group, so selecting it is of no use to the user unless the
            // group is opened too.
            QVERIFY(program.MainForm->TreeView->currentItem()->parent()->isExpanded());
            QTRY_VERIFY(MemoLines(program.MainForm->Memo).value(0).startsWith("Application"));
        }
        // The tree gets the focus whether or not the code matched, so the arrow keys work from the
        // start.
        QCOMPARE(QApplication::focusWidget(), program.MainForm->TreeView);
    }

    void the_last_matching_item_in_tree_order_wins() {
        const CatalogCopy catalog(DemoFolder());
        // Both versions differ from A51xV in the free fourth character alone, so both items match.
        // Sorted by group, Alpha with item 2 comes before Zeta with item 1, so the last match in
        // the tree is First, while the last in the file would be Second.
        catalog.WriteCatalog(
            "[ITEM_1]\nNAME=First\nGROUP=Zeta\nVersion=A51+V\nFirmware=kd7_main.hex\n"
            "[ITEM_2]\nNAME=Second\nGROUP=Alpha\nVersion=A51-V\nFirmware=kd7_main.hex\n");
        Program program(catalog.Path(), "A51xV");
        ShowMain(program);
        QCOMPARE(program.MainForm->TreeView->currentItem()->text(0), QString("First"));
    }

    void the_port_is_remembered_across_two_starts_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shownNextTime");
        QTest::addColumn<int>("indexNextTime");
        // The comparison with the list ignores case, and the box then shows the spelling of the
        // list, at index 1.
        QTest::newRow("listed port, other case") << "ttyusb0"
                                                 << "ttyUSB0" << 1;
        QTest::newRow("listed port") << "ttyS0"
                                     << "ttyS0" << 0;
        // Gone from the machine: the first port is offered instead.
        QTest::newRow("unlisted port") << "/dev/ttyACM7"
                                       << "ttyS0" << 0;
        // This device exists on the machine but is not in the list, so its name is kept as free
        // text, which a combo box reports as index -1.
        QTest::newRow("unlisted device that exists") << "/dev/tty"
                                                     << "/dev/tty" << -1;
    }
    void the_port_is_remembered_across_two_starts() {
        QFETCH(QString, typed);
        QFETCH(QString, shownNextTime);
        QFETCH(int, indexNextTime);
        const CatalogCopy catalog(DemoFolder());
        {
            Program first(catalog.Path());
            ShowMain(first);
            QCOMPARE(first.MainForm->PortBox->currentText(), QString("ttyS0"));
            // A Program built without a port list of its own offers two ports, ttyS0 first and
            // ttyUSB0 second; the indexes in the rows rest on that order.
            QCOMPARE(first.MainForm->PortBox->count(), 2);
            first.MainForm->PortBox->setEditText(typed);
            // The spy has to exist before the click, since it records just the signals sent after
            // it was made.
            QSignalSpy ends(first.MainForm.get(), &ui::TMainForm::ApplicationEndRequested);
            QTest::mouseClick(first.MainForm->ExitButton, Qt::LeftButton);
            QVERIFY(!first.MainForm->isVisible());
            QCOMPARE(ends.count(), 1);
        }
        // The text is stored exactly as typed, for example ttyusb0; matching it to the list is
        // left to the next start.
        QCOMPARE(QSettings("BRELO", "KD-Programmer").value("ComPort").toString(), typed);
        // The first Program is destroyed by now, so the settings are the one way the port can
        // reach this one.
        Program second(catalog.Path());
        ShowMain(second);
        QCOMPARE(second.MainForm->PortBox->currentText(), shownNextTime);
        QCOMPARE(second.MainForm->PortBox->currentIndex(), indexNextTime);
    }

    void the_close_box_stores_the_port_as_exit_does() {
        const CatalogCopy catalog(DemoFolder());
        Program program(catalog.Path());
        ShowMain(program);
        program.MainForm->PortBox->setEditText("ttyUSB0");
        QSignalSpy ends(program.MainForm.get(), &ui::TMainForm::ApplicationEndRequested);
        QVERIFY(program.MainForm->close());
        // The end of the application must be requested once, not a second time by the closing that
        // follows from it.
        QCOMPARE(ends.count(), 1);
        QCOMPARE(QSettings("BRELO", "KD-Programmer").value("ComPort").toString(),
                 QString("ttyUSB0"));
    }

    void update_does_nothing_without_a_selected_item_data() {
        QTest::addColumn<bool>("selectGroup");
        QTest::newRow("nothing selected") << false;
        QTest::newRow("group selected") << true;
    }
    void update_does_nothing_without_a_selected_item() {
        QFETCH(bool, selectGroup);
        const CatalogCopy catalog(DemoFolder());
        Program program(catalog.Path());
        ShowMain(program);
        if (selectGroup) {
            Select(program, program.MainForm->TreeView->topLevelItem(0));
        }
        program.MainForm->PortBox->setEditText("SIM");
        QWidget* seenModal = nullptr;
        // A modal dialog would keep the click below from returning, so the watcher closes whatever
        // dialog appears and remembers it for the check.
        ModalWatcher watcher([&](QWidget* modal) {
            if (modal != nullptr && modal != program.MainForm.get()) {
                seenModal = modal;
                modal->close();
            }
        });
        QTest::mouseClick(program.MainForm->ButtonUpdate, Qt::LeftButton);
        // The pointer is compared and not followed, as the dialog it names may be gone by now.
        QCOMPARE(seenModal, nullptr);
        // The preparation would have handed the port over first.
        QCOMPARE(program.ProgForm->Parameters.PortName, std::string());
        QVERIFY(program.MainForm->ButtonUpdate->isEnabled());
    }

    void a_missing_catalog_gives_an_empty_window() {
        // Built without a source folder, the copy holds no catalog, and the program has to start
        // all the same.
        const CatalogCopy emptyFolder;
        Program program(emptyFolder.Path());
        ShowMain(program);
        QCOMPARE(program.MainForm->TreeView->topLevelItemCount(), 0);
        QCOMPARE(program.MainForm->Memo->toPlainText(), QString());
        QVERIFY(!program.MainForm->ButtonHomepage->isEnabled());
    }

    void keeps_its_layout_when_resized() {
        const CatalogCopy catalog(DemoFolder());
        Program program(catalog.Path());
        ShowMain(program);
        ui::TMainForm& form = *program.MainForm;
        QCOMPARE(form.size(), QSize(630, 451));
        // The button keeps its distance to the right edge: 630 - 89 - 97 = 444 here, and with a
        // width of 900 the same sum gives 714 below.
        QCOMPARE(form.ButtonUpdate->geometry(), QRect(444, 12, 97, 41));
        form.resize(900, 600);
        QTRY_COMPARE(form.Panel2->width(), 900);
        QCOMPARE(form.ExitButton->geometry(), QRect(900 - 7 - 73, 12, 73, 41));
        QCOMPARE(form.ButtonUpdate->geometry(), QRect(900 - 89 - 97, 12, 97, 41));
        // Where the design has it, unless the port's frame needed the room.
        QCOMPARE(form.ButtonHomepage->geometry(),
                 QRect(std::max(209, form.GroupBox2->geometry().right() + 10), 12, 97, 41));
        // QRect counts the last pixel as its bottom, so a window 600 high ends at 599.
        QCOMPARE(form.Panel2->geometry().bottom(), 599);
        // The tree keeps its width; the room gained by resizing goes to the other parts of the
        // window.
        QCOMPARE(form.TreeView->width(), 137);
        form.resize(100, 100);
        // The request for 100 x 100 is held at the design size, so the controls cannot be pushed
        // over one another.
        QVERIFY(form.width() >= 630 && form.height() >= 451);
    }
};

OSTRA_UI_TEST_MAIN(MainFormTest)
#include "MainFormTest.moc"
