// Each window of the forms layer as Qt draws it: every control of the table is there, of its
// kind, named as in the table, with its font, at the place the layout gives it with Qt's own
// measures, in the table's tab order.
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOptionGroupBox>

#include "UiTestSupport.h"
#include "forms/FormLayout.h"
#include "forms/TreeEventContract.h"
#include "ui/qt/PictureView.h"
#include "ui/qt/SplitterHandle.h"

using namespace ostra;
using namespace ostra::uitest;
using forms::ControlKind;

namespace {

// A qobject_cast of null gives null, so a missing widget fails each kind except the timer, which
// has no widget and passes only with null.
bool IsOfKind(QWidget* widget, ControlKind kind) {
    switch (kind) {
        case ControlKind::kLabel:
            return qobject_cast<QLabel*>(widget) != nullptr;
        case ControlKind::kButton:
            return qobject_cast<QPushButton*>(widget) != nullptr;
        case ControlKind::kEdit:
            return qobject_cast<QLineEdit*>(widget) != nullptr;
        case ControlKind::kMemo:
            return qobject_cast<QPlainTextEdit*>(widget) != nullptr;
        case ControlKind::kComboBox:
            return qobject_cast<QComboBox*>(widget) != nullptr;
        case ControlKind::kTreeView:
            return qobject_cast<QTreeWidget*>(widget) != nullptr;
        case ControlKind::kGroupBox:
            return qobject_cast<QGroupBox*>(widget) != nullptr;
        case ControlKind::kPanel:
        case ControlKind::kBevel:
            return qobject_cast<QFrame*>(widget) != nullptr;
        case ControlKind::kSplitter:
            return qobject_cast<ui::SplitterHandle*>(widget) != nullptr;
        case ControlKind::kPicture:
            // Any widget will do here: for a picture only its presence is checked, not its class.
            return widget != nullptr;
        case ControlKind::kProgressBar:
            return qobject_cast<QProgressBar*>(widget) != nullptr;
        case ControlKind::kTimer:
            return widget == nullptr;
    }
    return false;
}

QRect ToQt(const forms::Rect& place) {
    return QRect(place.Left, place.Top, place.Width, place.Height);
}

// Every control where the layout puts it.
void CheckPlaces(ui::QtFormWindow& window, const std::vector<forms::Rect>& places) {
    for (const forms::ControlEntry& control : window.Table().Controls) {
        // A timer has no widget and so no place. For the others the control's id is the index into
        // places, which must therefore reach up to the highest id.
        if (control.Kind != ControlKind::kTimer) {
            QCOMPARE(window.Control(control.Id)->geometry(), ToQt(places[control.Id]));
        }
    }
}

// Every control where a layout of the table puts it for the window's present size, with the
// window's measures.
void CheckPlaces(ui::QtFormWindow& window) {
    // This layout is built fresh from the table and knows nothing of a splitter moved by hand.
    // After a drag, use the other overload with the places of the form's own layout.
    forms::FormLayout layout(window.Table());
    CheckPlaces(window, layout.Arrange({window.width(), window.height()}, window));
}

// The part of a group box that its style keeps for the controls, below the caption.
QRect FrameInside(QGroupBox* box) {
    // initFrom fills in only what widgets have in common, such as the rectangle, font and state.
    // The caption, its alignment and the parts in use are set by hand, because the style works out
    // from them how much room the caption takes.
    QStyleOptionGroupBox option;
    option.initFrom(box);
    option.text = box->title();
    option.lineWidth = 1;
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    option.textAlignment = box->alignment();
    return box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxContents,
                                        box);
}

// With OSTRA_UI_SHOTS set to a folder, the windows as a test left them are saved there as
// pictures, for a person to look at (under Xvfb for the real look of a style).
void SaveShot(QWidget* window, const QString& name) {
    const QString folder = qEnvironmentVariable("OSTRA_UI_SHOTS");
    if (!folder.isEmpty()) {
        window->grab().save(folder + "/" + name + ".png");
    }
}

}  // namespace

class FormPlacementTest : public QObject {
    Q_OBJECT

  private slots:
    void every_control_of_the_table_is_drawn_as_its_kind_data() {
        QTest::addColumn<QString>("window");
        for (const char* name : {"WarningForm", "MainForm", "ProgForm"}) {
            QTest::newRow(name) << name;
        }
    }
    void every_control_of_the_table_is_drawn_as_its_kind() {
        QFETCH(QString, window);
        const CatalogCopy catalog(DemoFolder());
        Program program(catalog.Path());
        // The result is dereferenced at once, so the row's name must be one the toolkit has a
        // window for.
        ui::QtFormWindow& form = *program.Toolkit.Window(window.toStdString());
        const forms::FormTable& table = form.Table();
        QCOMPARE(form.objectName(), window);
        QCOMPARE(form.windowTitle(), QString::fromStdString(table.Caption));
        QCOMPARE(form.size(), QSize(table.ClientSize.Width, table.ClientSize.Height));
        for (const forms::ControlEntry& control : table.Controls) {
            const QString name = QString::fromStdString(control.Name);
            QWidget* widget = form.Control(control.Id);
            QVERIFY2(IsOfKind(widget, control.Kind), qPrintable(name));
            // The check above lets null through for a timer only. Its interval and single-shot
            // setting are compared, and the rest of the loop is skipped because it needs a widget.
            if (widget == nullptr) {
                QCOMPARE(form.Timer(control.Id)->interval(), control.IntervalMs);
                QVERIFY(form.Timer(control.Id)->isSingleShot());
                continue;
            }
            QCOMPARE(widget->objectName(), name);
            // A parent of kWindow means the form itself; other values are ids of controls in the
            // same table.
            QWidget* parent = control.Parent == forms::kWindow ? static_cast<QWidget*>(&form)
                                                               : form.Control(control.Parent);
            QCOMPARE(widget->parentWidget(), parent);
            QCOMPARE(widget->font().pixelSize(), table.FontOf(control.Id).PixelHeight);
            QCOMPARE(widget->font().bold(), table.FontOf(control.Id).Bold);
            QCOMPARE(widget->isEnabled(), control.Enabled);
            // A control without a tab stop must take the focus by a click only, and one with a tab
            // stop must have some other policy. The search through the focus chain below relies on
            // this difference.
            QCOMPARE(widget->focusPolicy() == Qt::ClickFocus, !control.TabStop);
            if (auto* button = qobject_cast<QPushButton*>(widget)) {
                QCOMPARE(button->text(), QString::fromStdString(control.Caption));
                QCOMPARE(button->isDefault(), control.DefaultButton);
                // With autoDefault on, a focused button in a dialog would become the default one
                // and take the Enter key from the button the table names.
                QVERIFY(!button->autoDefault());
            }
            if (auto* label = qobject_cast<QLabel*>(widget)) {
                QCOMPARE(label->text(), QString::fromStdString(control.Caption));
                QCOMPARE(bool(label->alignment() & Qt::AlignRight),
                         control.TextAlignment == forms::TextAlign::kRight);
            }
            if (auto* memo = qobject_cast<QPlainTextEdit*>(widget)) {
                QCOMPARE(memo->isReadOnly(), control.ReadOnly);
            }
        }
        // The table's tab order, each control handing on to the next.
        for (std::size_t i = 1; i < table.TabOrder.size(); ++i) {
            QWidget* from = form.Control(table.TabOrder[i - 1]);
            QWidget* next = from->nextInFocusChain();
            // Qt's chain also holds widgets the Tab key passes over, so these are skipped. The
            // chain is a ring, and the search ends at from at the latest, provided that from
            // itself can be reached with Tab.
            while (next->focusPolicy() == Qt::NoFocus || next->focusPolicy() == Qt::ClickFocus) {
                next = next->nextInFocusChain();
            }
            QCOMPARE(next, form.Control(table.TabOrder[i]));
        }
    }

    void the_controls_sit_where_the_layout_puts_them_data() {
        QTest::addColumn<QString>("window");
        for (const char* name : {"WarningForm", "MainForm", "ProgForm"}) {
            QTest::newRow(name) << name;
        }
    }
    void the_controls_sit_where_the_layout_puts_them() {
        QFETCH(QString, window);
        const CatalogCopy catalog(DemoFolder());
        Program program(catalog.Path());
        ui::QtFormWindow& form = *program.Toolkit.Window(window.toStdString());
        form.show();
        // The places are compared only once the window is on the screen and has its real size.
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        CheckPlaces(form);
        // A window of fixed size is checked at its table size only. The others are checked larger
        // too, and then after a request for 100 by 100, which must leave them at least 630 by 451.
        // CheckPlaces reads the size the window really has, not the one asked for.
        if (form.Table().Resizable) {
            form.resize(900, 600);
            QTRY_COMPARE(form.size(), QSize(900, 600));
            CheckPlaces(form);
            form.resize(100, 100);
            QTRY_VERIFY(form.width() >= 630 && form.height() >= 451);
            CheckPlaces(form);
        }
        form.hide();
    }

    void a_splitter_dragged_with_the_mouse_moves_its_border_within_its_limits() {
        const CatalogCopy catalog(DemoFolder());
        Program program(catalog.Path());
        ui::QtFormWindow& main = program.Main();
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QWidget* handle = main.Control(forms::MainFormControls::Splitter2);
        QWidget* tree = main.Control(forms::MainFormControls::TreeView);
        // The points are relative to the handle, so a press at x 2 and a release at x 102 make a
        // drag of 100 pixels.
        QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(2, 100));
        QTest::mouseMove(handle, QPoint(2 + 100, 100));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(2 + 100, 100));
        QCOMPARE(tree->width(), 237);
        // The handle's x equals the tree's width, so the handle has moved along with the tree's
        // right edge.
        QCOMPARE(handle->x(), 237);
        // The form's own layout is asked, since it knows the splitter's new position, which a
        // fresh one from the table would not.
        CheckPlaces(main, program.Forms->MainForm().Layout().Places());
        // Far to the left: the tree keeps its 30 pixels.
        QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(2, 100));
        // From a width of 237, going from x 2 to x -500 would take away 502 pixels and leave -265,
        // so it is the lower limit that decides the result.
        QTest::mouseMove(handle, QPoint(-500, 100));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(-500, 100));
        QCOMPARE(tree->width(), 30);
        main.hide();
    }

    void group_boxes_hold_their_controls_inside_the_frame_data() {
        QTest::addColumn<QString>("style");
        // One row for each style Qt offers on this machine, so the number of rows differs between
        // systems.
        for (const QString& style : QStyleFactory::keys()) {
            QTest::newRow(qPrintable(style)) << style;
        }
    }
    void group_boxes_hold_their_controls_inside_the_frame() {
        QFETCH(QString, style);
        // The style belongs to the whole application. Its name is kept so that the tests after
        // this one run in the style they would have had.
        const QString previousName = QApplication::style()->name();
        QApplication::setStyle(style);
        {
            const CatalogCopy catalog(DemoFolder());
            Program program(catalog.Path());
            program.ShowMain();
            program.Prog().show();
            // With the timer stopped, nothing it sets off can change the window while the places
            // are measured.
            program.Prog().Timer(forms::ProgFormControls::StartTimer)->stop();
            for (ui::QtFormWindow* window : {&program.Main(), &program.Prog()}) {
                for (QGroupBox* box : window->findChildren<QGroupBox*>()) {
                    const QRect inside = FrameInside(box);
                    for (QWidget* control :
                         box->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                        QVERIFY2(inside.contains(control->geometry()),
                                 qPrintable(control->objectName() + " in " + box->title()));
                    }
                }
            }
            SaveShot(&program.Main(), "main-" + style);
            SaveShot(&program.Prog(), "programming-" + style);
            // This window is not shown here; grab draws a hidden widget as well.
            SaveShot(&program.Warning(), "confirmation-" + style);
            program.Prog().hide();
            program.Main().hide();
        }
        QApplication::setStyle(previousName);
    }

    void the_port_box_is_wide_enough_for_linux_names_in_its_own_font_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("ttyUSB7") << "ttyUSB7";
        QTest::newRow("SIM:ATmega2560") << "SIM:ATmega2560";
    }
    void the_port_box_is_wide_enough_for_linux_names_in_its_own_font() {
        QFETCH(QString, name);
        const CatalogCopy catalog(DemoFolder());
        Program program(catalog.Path(), {}, {});
        program.ShowMain();
        auto* box = program.Main().ControlAs<QComboBox>(forms::MainFormControls::PortBox);
        box->setEditText(name);
        // The inner line edit is measured rather than the box, because the box's width also
        // includes the drop-down arrow. The name must fit with 4 pixels to spare.
        QLineEdit* edit = box->lineEdit();
        QVERIFY(edit->width() >= edit->fontMetrics().horizontalAdvance(name) + 4);
        program.Main().hide();
    }

    void the_tree_reports_its_selection_as_the_forms_rely_on() {
        ui::QtToolkit toolkit;
        const std::vector<std::string> breaches = formstest::TreeEventContractBreaches(toolkit);
        std::string all;
        for (const std::string& breach : breaches) {
            // All breaches are joined into one message, so a single failing run shows every one of
            // them.
            all += breach + "\n";
        }
        QVERIFY2(breaches.empty(), all.c_str());
    }

    void a_foot_note_lies_below_the_controls_which_keep_their_room() {
        const CatalogCopy catalog(DemoFolder());
        Program program(catalog.Path());
        program.Environment.CatalogNote = "catalog /elsewhere/ostra.INI";
        // With this flag the title stays plain and the note goes to a label at the window's foot.
        // Both values are set before ShowMain, which the checks follow directly.
        program.Environment.CaptionFindsProgram = true;
        program.ShowMain();
        QCOMPARE(program.Main().windowTitle(), QString("BRELO Ostra"));
        auto* foot = program.Main().findChild<QLabel*>("FootNote");
        QVERIFY(foot != nullptr);
        QCOMPARE(foot->text(), QString("Showing the catalog /elsewhere/ostra.INI"));
        // Retried, because the label may get its final place only after the event loop has run.
        QTRY_COMPARE(foot->geometry().bottom(), program.Main().rect().bottom());
        QWidget* exit = program.Main().Control(forms::MainFormControls::ExitButton);
        // The button may lie inside another control, so its lower edge is converted to the
        // window's coordinates before it is compared with the top of the note.
        QVERIFY(exit->mapTo(&program.Main(), QPoint(0, exit->height())).y() <= foot->y());
        program.Main().hide();
    }
};

OSTRA_UI_TEST_MAIN(FormPlacementTest)
#include "FormPlacementTest.moc"
