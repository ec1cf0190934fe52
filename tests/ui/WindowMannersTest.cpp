// The windows as a new user meets them: Enter on buttons, whole names of cut-off items, a
// support page that cannot be opened, and frames that hold their controls in every style.
#include <QDesktopServices>
#include <QHelpEvent>
#include <QSettings>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QStyleOptionGroupBox>
#include <QToolTip>
#include <QUrl>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "UiTestSupport.h"

using namespace ostra;
using namespace ostra::uitest;

namespace {

// What the tree shows as the tooltip over a node, or nothing.
QString TipOver(QTreeWidget* tree, QTreeWidgetItem* node) {
    // A tip goes away after a moment, not at once.
    QToolTip::hideText();
    // If the old tip is still up after five seconds, a marker text goes back that matches no
    // expected name, so a leftover tip fails the comparison instead of passing as the new one.
    if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 5000)) {
        return QStringLiteral("(the last tip stayed)");
    }
    // visualItemRect answers in the viewport's coordinates, so the event has to go to the viewport
    // and not to the tree itself.
    const QPoint at = tree->visualItemRect(node).center();
    QHelpEvent help(QEvent::ToolTip, at, tree->viewport()->mapToGlobal(at));
    // sendEvent delivers before it returns, so the tip can be read straight afterwards without
    // waiting.
    QApplication::sendEvent(tree->viewport(), &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

// The part of a group box that its style keeps for the controls, below the caption.
QRect FrameInside(QGroupBox* box) {
    // The option is filled by hand because QGroupBox keeps its own initStyleOption protected.
    // Title, alignment and line width all go in, since a style may use them to place the caption
    // and the frame.
    QStyleOptionGroupBox option;
    option.initFrom(box);
    option.text = box->title();
    option.lineWidth = 1;
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    option.textAlignment = box->alignment();
    // The rectangle comes back in the box's own coordinates, the same ones its direct children use
    // for geometry().
    return box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxContents,
                                        box);
}

// With OSTRA_UI_SHOTS set to a folder, the windows as a test left them are saved there as
// pictures, for a person to look at (under Xvfb for the real look of a style).
void SaveShot(QWidget* window, const QString& name) {
    // An unset variable reads as an empty string, so an ordinary test run writes no pictures.
    const QString folder = qEnvironmentVariable("OSTRA_UI_SHOTS");
    if (!folder.isEmpty()) {
        window->grab().save(folder + "/" + name + ".png");
    }
}

// A system that refuses every device to this user.
class RefusingPorts : public PortOpener {
  public:
    OpenResult Open(const std::string&) override {
        // The failure kind says nothing about the cause; the refusal is carried by the system
        // error code EACCES alone.
        return {nullptr, OpenFailure::kOther, static_cast<uint32_t>(EACCES)};
    }
};

}  // namespace

class WindowMannersTest : public QObject {
    Q_OBJECT

  private slots:
    // Settings outlive a program, so they are emptied before each test and each data row;
    // otherwise one test could start with what another had stored.
    void init() { QSettings("BRELO", "KD-Programmer").clear(); }

    void a_name_cut_by_the_trees_width_shows_whole_in_a_tooltip() {
        const CatalogCopy catalog(DemoFolder());
        // The catalog is replaced before the program is given its path. One name is too long for
        // the tree and one is short, so both outcomes are covered.
        catalog.WriteCatalog(
            "[ITEM_1]\nNAME=Amplifier main board with the long name of its second revision\n"
            "Firmware=kd7_main.hex\n[ITEM_2]\nNAME=Tuner\nFirmware=kd7_main.hex\n");
        Program program(catalog.Path());
        program.MainForm->show();
        QTreeWidget* tree = program.MainForm->TreeView;
        tree->expandAll();
        // Lets pending layout and paint events run, so that the item rectangles used for the
        // tooltip position are final.
        QTest::qWait(50);
        QTreeWidgetItem* cut = ItemNode(tree, 1);
        QCOMPARE(TipOver(tree, cut), cut->text(0));
        // A name that fits gets no tip, which shows that the tip depends on the cut and is not
        // simply given to every item.
        QCOMPARE(TipOver(tree, ItemNode(tree, 2)), QString());
    }

    void enter_presses_the_main_windows_focused_button() {
        const CatalogCopy catalog(DemoFolder());
        Program program(catalog.Path());
        program.MainForm->show();
        QVERIFY(QTest::qWaitForWindowExposed(program.MainForm.get()));
        // The spy has to be connected before the key is pressed, because it records only what is
        // emitted from then on.
        QSignalSpy ends(program.MainForm.get(), &ui::TMainForm::ApplicationEndRequested);
        program.MainForm->ExitButton->setFocus();
        // Qt presses a button on Space; outside a dialog, Return does so by default only if the
        // button is made auto-default, so this checks behaviour that a plain button would lack.
        QTest::keyClick(program.MainForm->ExitButton, Qt::Key_Return);
        QCOMPARE(ends.count(), 1);
        QVERIFY(!program.MainForm->isVisible());
    }

    void support_says_so_when_no_browser_can_be_started() {
        const CatalogCopy catalog(DemoFolder());
        Program program(catalog.Path());
        program.MainForm->show();
        program.MainForm->TreeView->setCurrentItem(ItemNode(program.MainForm->TreeView, 1));
        // The button is enabled some time after the selection changes, and a click on a disabled
        // button would be lost, so the test polls for it.
        QTRY_VERIFY(program.MainForm->ButtonHomepage->isEnabled());
        // The offscreen platform has no browser to start.
        std::vector<SeenBox> boxes;
        // The watcher must exist before the click: a modal box holds up the code that opened it,
        // so the answer has to come from inside the event loop.
        ModalWatcher watcher([&](QWidget* modal) { AnswerIfMessageBox(modal, boxes); });
        QTest::mouseClick(program.MainForm->ButtonHomepage, Qt::LeftButton);
        QCOMPARE(boxes.size(), std::size_t{1});
        QCOMPARE(boxes[0].Text, QString("No web browser could be started to open "
                                        "https://www.example.com/brelo/kd7-main."));
    }

    void a_refused_port_names_the_group_that_may_use_it_in_the_error_box() {
        // A stand-in device whose group may read and write it.
        QTemporaryDir folder;
        const QString device = folder.filePath("ttyUSB0");
        QFile file(device);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        const group* dialout = getgrnam("dialout");
        // Root may give a file to any group, so it takes dialout where that exists. An ordinary
        // user may only hand a file to a group of their own, so there the test uses the user's
        // current group.
        const gid_t groupId = getuid() == 0 && dialout != nullptr ? dialout->gr_gid : getgid();
        // An owner of -1 leaves the owner as it is and changes the group alone.
        QVERIFY(chown(device.toLocal8Bit().constData(), static_cast<uid_t>(-1), groupId) == 0);
        QVERIFY(chmod(device.toLocal8Bit().constData(), 0660) == 0);
        // getgrgid returns a pointer to storage that a later lookup may overwrite, so the name is
        // copied at once.
        const QString groupName = QString::fromLocal8Bit(getgrgid(groupId)->gr_name);

        RefusingPorts ports;
        ui::SettingsPortMemory memory;
        ui::AppEnvironment environment{ports, memory, {}, {}, {}, {}, {}, {}};
        ui::TProgForm form(environment, nullptr);
        form.Parameters.PortName = device.toStdString();
        std::vector<SeenBox> boxes;
        ModalWatcher watcher([&](QWidget* modal) { AnswerIfMessageBox(modal, boxes); });
        // Both ways of reaching the port are tried, since each has to give the same advice. The
        // chip query also has to return an empty string after the refusal.
        for (const bool chipQuery : {false, true}) {
            if (chipQuery) {
                QCOMPARE(form.QueryChipType(), std::string());
            } else {
                form.CheckProgrammer();
            }
        }
        QCOMPARE(boxes.size(), std::size_t{2});
        for (const SeenBox& box : boxes) {
            QCOMPARE(box.Icon, QMessageBox::Critical);
            // Both %2 marks take the group name: for a group called users the text reads "the
            // group 'users' (sudo usermod -aG users $USER)". $USER stays as written, for the
            // user's shell to fill in.
            QCOMPARE(box.Text, QString("Serial port error!\n\nYour user may not use %1. Add it to "
                                       "the group '%2' (sudo usermod -aG %2 $USER) and log in "
                                       "again.")
                                   .arg(device, groupName));
        }
    }

    // QtTest calls this first and then runs the test of the same name once per row, here once for
    // each style Qt can create on this machine.
    void group_boxes_hold_their_controls_inside_the_frame_data() {
        QTest::addColumn<QString>("style");
        for (const QString& style : QStyleFactory::keys()) {
            QTest::newRow(qPrintable(style)) << style;
        }
    }
    void group_boxes_hold_their_controls_inside_the_frame() {
        QFETCH(QString, style);
        QStyle* previous = QApplication::style();
        // The name is copied now because setStyle deletes the style object it replaces, which
        // leaves the pointer unusable afterwards.
        const QString previousName = previous->name();
        QApplication::setStyle(style);
        {
            // The windows live inside this block, so they are destroyed before the former style is
            // put back.
            const CatalogCopy catalog(DemoFolder());
            Program program(catalog.Path());
            program.MainForm->show();
            program.ProgForm->show();
            // Stopped before the event loop can fire it, so the dialog is measured as it was laid
            // out, with nothing started.
            program.ProgForm->StartTimer->stop();
            for (QGroupBox* box : {program.MainForm->GroupBox2, program.ProgForm->GroupBox1,
                                   program.ProgForm->GroupBox2}) {
                const QRect inside = FrameInside(box);
                // Direct children only: a deeper widget's geometry is relative to its own parent
                // and could not be compared with this rectangle.
                for (QWidget* control : box->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                    // Touching the edge is allowed. In an inside of 10,20 100x50 the last column
                    // is 109, so a control at x 10 may be 100 wide, while one of 101 fails.
                    QVERIFY2(inside.contains(control->geometry()),
                             qPrintable(QString("%1 in %2: %3 not within %4")
                                            .arg(control->objectName(), box->title())
                                            .arg(QString("%1,%2 %3x%4")
                                                     .arg(control->x())
                                                     .arg(control->y())
                                                     .arg(control->width())
                                                     .arg(control->height()))
                                            .arg(QString("%1,%2 %3x%4")
                                                     .arg(inside.x())
                                                     .arg(inside.y())
                                                     .arg(inside.width())
                                                     .arg(inside.height()))));
                }
            }
            SaveShot(program.MainForm.get(), "main-" + style);
            SaveShot(program.ProgForm.get(), "programming-" + style);
            program.ProgForm->hide();
        }
        QApplication::setStyle(previousName);
    }
};

OSTRA_UI_TEST_MAIN(WindowMannersTest)
#include "WindowMannersTest.moc"
