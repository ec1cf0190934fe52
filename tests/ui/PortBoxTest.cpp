// The main window's port box: the machine's ports by name with what they are, the port offered
// when none is remembered, and the list following adapters as they come and go.
#include <QHeaderView>
#include <QSettings>
#include <QTreeView>

#include "UiTestSupport.h"

using namespace ostra;
using namespace ostra::uitest;

// Lets a whole port list travel through a test data column. The macro has to stand outside any
// namespace, hence the full type name and its place ahead of the anonymous namespace.
Q_DECLARE_METATYPE(std::vector<ostra::SerialPortInfo>)

namespace {

// Reads the first column alone, which holds the names; descriptions sit in a second column of the
// box's model.
QStringList BoxItems(const QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i) {
        items << box->itemText(i);
    }
    return items;
}

// How long a plug or pull may take to show.
constexpr int kFollowMs = 1000;

}  // namespace

// Each test gives its Program a made-up list of ports, so the results do not depend on the
// hardware present. Program.Machine then changes that list as plugging and pulling would, and the
// box has to notice by itself.
class PortBoxTest : public QObject {
    Q_OBJECT

  private slots:
    // The remembered port decides what is offered, so each row must start with none stored.
    void init() { QSettings("BRELO", "KD-Programmer").clear(); }

    void the_remembered_port_else_the_only_adapter_else_the_first_port_data() {
        QTest::addColumn<std::vector<SerialPortInfo>>("ports");
        QTest::addColumn<QString>("remembered");
        QTest::addColumn<QString>("shown");
        const SerialPortInfo ama = NamedPort("ttyAMA0");
        // Ports made by UsbAdapter count as adapters, those made by NamedPort do not; the choice
        // of the only adapter depends on this difference.
        const SerialPortInfo usb0 = UsbAdapter("ttyUSB0", "A50285BI");
        const SerialPortInfo usb1 = UsbAdapter("ttyUSB1", "B7741C02");
        QTest::newRow("nothing remembered, one adapter") << std::vector{usb0, ama} << ""
                                                         << "ttyUSB0";
        QTest::newRow("remembered one gone, one adapter") << std::vector{usb0, ama} << "ttyUSB5"
                                                          << "ttyUSB0";
        // With two adapters there is no telling which is meant, so the rule for a single one does
        // not apply and the first entry is taken.
        QTest::newRow("remembered one gone, two adapters: the first port")
            << std::vector{usb0, usb1, ama} << "ttyUSB9"
            << "ttyUSB0";
        QTest::newRow("no adapter: the first port") << std::vector{ama} << ""
                                                    << "ttyAMA0";
        // A remembered port that is present wins even over the only adapter, though it stands
        // second in the list.
        QTest::newRow("the remembered port comes first") << std::vector{usb0, ama} << "ttyAMA0"
                                                         << "ttyAMA0";
        QTest::newRow("remembered in another case") << std::vector{usb0, usb1} << "TTYUSB1"
                                                    << "ttyUSB1";
        QTest::newRow("no ports: nothing, never COM1") << std::vector<SerialPortInfo>{} << ""
                                                       << "";
        // A remembered name is dropped when no such port exists, so the box stays empty instead of
        // offering a port that cannot be opened.
        QTest::newRow("COM1 remembered where there is none")
            << std::vector<SerialPortInfo>{} << "COM1"
            << "";
    }
    void the_remembered_port_else_the_only_adapter_else_the_first_port() {
        QFETCH(std::vector<SerialPortInfo>, ports);
        QFETCH(QString, remembered);
        QFETCH(QString, shown);
        // Leaves the key out altogether when nothing is remembered, as on a first start, instead
        // of storing an empty name.
        if (!remembered.isEmpty()) {
            QSettings("BRELO", "KD-Programmer").setValue("ComPort", remembered);
        }
        const CatalogCopy catalog(DemoFolder());
        Program program(catalog.Path(), {}, ports);
        program.MainForm->show();
        QCOMPARE(program.MainForm->PortBox->currentText(), shown);
        // A remembered port that is gone must not be added to the list as an extra entry.
        QCOMPARE(program.MainForm->PortBox->count(), static_cast<int>(ports.size()));
    }

    void each_port_shows_what_it_is_beside_its_name() {
        const CatalogCopy catalog(DemoFolder());
        const SerialPortInfo adapter = UsbAdapter("ttyUSB0", "A50285BI");
        Program program(catalog.Path(), {}, {adapter, NamedPort("ttyAMA0")});
        program.MainForm->show();
        QComboBox* box = program.MainForm->PortBox;
        QCOMPARE(BoxItems(box), QStringList({"ttyUSB0", "ttyAMA0"}));
        // The box holds the name alone: that is what is handed to the run.
        QCOMPARE(box->currentText(), QString("ttyUSB0"));
        const QAbstractItemModel* model = box->model();
        QCOMPARE(model->index(0, 1).data().toString(),
                 QString("Future Technology Devices International, Ltd FT232 Serial (UART) IC, "
                         "serial A50285BI"));
        // A port without USB details gets an empty description, not a placeholder text.
        QCOMPARE(model->index(1, 1).data().toString(), QString());
        QVERIFY(box->toolTip().contains("serial A50285BI"));
        // The tool tip also names the stable path, which the list itself does not show.
        QVERIFY(box->toolTip().contains(QString::fromStdString(adapter.StablePath)));
        // The open list is wide enough for the name and the description.
        auto* list = qobject_cast<QTreeView*>(box->view());
        QVERIFY(list != nullptr);
        // Measured with the list's own font. The width must exceed the description by some amount,
        // as the name needs room beside it.
        QVERIFY(list->minimumWidth() >
                list->fontMetrics().horizontalAdvance(model->index(0, 1).data().toString()));
    }

    void the_box_is_wide_enough_for_linux_names_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("ttyUSB7") << "ttyUSB7";
        QTest::newRow("SIM:ATmega2560") << "SIM:ATmega2560";
    }
    void the_box_is_wide_enough_for_linux_names() {
        QFETCH(QString, name);
        const CatalogCopy catalog(DemoFolder());
        Program program(catalog.Path(), {}, {});
        program.MainForm->show();
        QComboBox* box = program.MainForm->PortBox;
        box->setEditText(name);
        QLineEdit* edit = box->lineEdit();
        // Four pixels are asked for beyond the bare text, so that the name does not touch the
        // edges of the field.
        QVERIFY(edit->width() >= edit->fontMetrics().horizontalAdvance(name) + 4);
        // Still inside its frame, beside the Check button.
        QVERIFY(box->geometry().right() < program.MainForm->CheckButton->geometry().left());
    }

    void an_adapter_plugged_in_appears_and_one_pulled_out_disappears() {
        QSettings("BRELO", "KD-Programmer").setValue("ComPort", "ttyAMA0");
        const CatalogCopy catalog(DemoFolder());
        Program program(catalog.Path(), {}, {NamedPort("ttyAMA0")});
        program.MainForm->show();
        QComboBox* box = program.MainForm->PortBox;
        QCOMPARE(box->currentText(), QString("ttyAMA0"));

        // Plugged in: listed first; the port in use stays chosen.
        program.Machine.Plug(UsbAdapter("ttyUSB0", "A50285BI"));
        // QTRY runs the event loop while it waits, which the program needs in order to notice the
        // change; a plain comparison would see the old list.
        QTRY_COMPARE_WITH_TIMEOUT(BoxItems(box), QStringList({"ttyUSB0", "ttyAMA0"}), kFollowMs);
        QCOMPARE(box->currentText(), QString("ttyAMA0"));

        // The chosen port pulled out: the only adapter is offered instead.
        program.Machine.Pull("ttyAMA0");
        // ttyAMA0 was both remembered and chosen. Once it is gone, the same rule as at the start
        // applies, and the only adapter left is ttyUSB0.
        QTRY_COMPARE_WITH_TIMEOUT(BoxItems(box), QStringList({"ttyUSB0"}), kFollowMs);
        QCOMPARE(box->currentText(), QString("ttyUSB0"));

        // The last one pulled out: nothing is offered; plugged in again: it is.
        program.Machine.Pull("ttyUSB0");
        QTRY_COMPARE_WITH_TIMEOUT(box->count(), 0, kFollowMs);
        // The name of the port that was pulled must not linger in the edit field when the list is
        // empty.
        QCOMPARE(box->currentText(), QString());
        program.Machine.Plug(UsbAdapter("ttyUSB1", "B7741C02"));
        QTRY_COMPARE_WITH_TIMEOUT(box->currentText(), QString("ttyUSB1"), kFollowMs);
        // The tool tip has to follow the newly offered port; the serial number tells it apart from
        // the adapter pulled before.
        QVERIFY(box->toolTip().contains("B7741C02"));
    }

    void a_typed_port_stays_as_typed_while_adapters_come_and_go() {
        const CatalogCopy catalog(DemoFolder());
        Program program(catalog.Path(), {}, {NamedPort("ttyAMA0")});
        program.MainForm->show();
        QComboBox* box = program.MainForm->PortBox;
        // This name is not in the list, so it counts as typed by the user and not as a choice from
        // the list.
        box->setEditText("SIM:ATmega2560");
        program.Machine.Plug(UsbAdapter("ttyUSB0", "A50285BI"));
        // Waits for the longer list first; the text would also be right before the update, so
        // checking it earlier would prove nothing.
        QTRY_COMPARE_WITH_TIMEOUT(box->count(), 2, kFollowMs);
        QCOMPARE(box->currentText(), QString("SIM:ATmega2560"));
        program.Machine.Pull("ttyAMA0");
        // Pulling the port offered at the start leaves one adapter, which would normally be
        // chosen; the typed name must still win over it.
        QTRY_COMPARE_WITH_TIMEOUT(box->count(), 1, kFollowMs);
        QCOMPARE(box->currentText(), QString("SIM:ATmega2560"));
    }
};

OSTRA_UI_TEST_MAIN(PortBoxTest)
#include "PortBoxTest.moc"
