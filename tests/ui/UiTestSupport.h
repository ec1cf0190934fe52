#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "programming/SystemPorts.h"
#include "ui/AppEnvironment.h"
#include "ui/DemoMode.h"
#include "ui/Forms.h"
#include "ui/MainForm.h"
#include "ui/ProgForm.h"
#include "ui/SettingsPortMemory.h"
#include "ui/WarningForm.h"

namespace ostra::uitest {

// Private XDG folders for the whole test program, set before the application exists, so that
// no test reads or writes the user's settings, data or sockets.
class PrivateUserFolders {
  public:
    PrivateUserFolders();
    QString Runtime() const { return root_.filePath("runtime"); }
    QString Config() const { return root_.filePath("config"); }

  private:
    QTemporaryDir root_;
};

// A copy of a catalog folder (the catalog with its Firmware and Images) that a test may change.
class CatalogCopy {
  public:
    // source: a folder holding ostra.INI; with an empty source only an empty folder.
    explicit CatalogCopy(const QString& source = {});
    QString Path() const { return dir_.filePath("ostra.INI"); }
    QString Folder() const { return dir_.path(); }
    void WriteCatalog(const QString& text) const;

  private:
    QTemporaryDir dir_;
};

QString DemoFolder();           // the demo as the build lays it out beside the program
QString WorkedExampleFolder();  // the catalog fixture of the tests

// The machine's serial ports as a test lays them out, with a monitor that tells the window of
// every change, as udev does when an adapter is plugged in or pulled out.
class FakeMachinePorts {
  public:
    explicit FakeMachinePorts(std::vector<SerialPortInfo> ports);
    ~FakeMachinePorts();
    std::vector<SerialPortInfo> List() const { return ports_; }
    std::unique_ptr<PortMonitor> Watch();
    void Plug(const SerialPortInfo& port);
    void Pull(const std::string& name);

  private:
    void Announce();
    std::vector<SerialPortInfo> ports_;
    int pipe_[2] = {-1, -1};
};

// A port that tells nothing but its name.
SerialPortInfo NamedPort(const std::string& name);
// A USB adapter as udev describes one.
SerialPortInfo UsbAdapter(const std::string& name, const std::string& serial);

// The program's three windows on a catalog, created in the program's order.
struct Program {
    // demo: started as the demo is, with its port list and port memory.
    explicit Program(const QString& catalogPath, std::string versionCode = {},
                     std::vector<SerialPortInfo> ports = {NamedPort("ttyS0"), NamedPort("ttyUSB0")},
                     bool demo = false);
    ~Program();

    FakeMachinePorts Machine;
    SystemPorts Ports;
    ui::SettingsPortMemory Settings;
    ui::DemoPortMemory DemoMemory;
    ui::AppEnvironment Environment;
    ui::Forms Forms;
    std::unique_ptr<ui::TWarningForm> WarningForm;
    std::unique_ptr<ui::TMainForm> MainForm;
    std::unique_ptr<ui::TProgForm> ProgForm;
};

// Deals with every modal window while a test waits: at each pass of the event loop, the handler
// gets the window on top (or none). A window still open after a minute is closed, so a broken test
// fails instead of hanging.
class ModalWatcher : public QObject {
  public:
    explicit ModalWatcher(std::function<void(QWidget*)> handler);
    bool GaveUp() const { return gaveUp_; }

  private:
    void Tick();
    std::function<void(QWidget*)> handler_;
    QTimer timer_;
    QElapsedTimer running_;
    bool gaveUp_ = false;
};

struct SeenBox {
    QMessageBox::Icon Icon;
    QString Text;
    QString Caption;
};

// Answers message boxes with OK and notes what they said.
bool AnswerIfMessageBox(QWidget* modal, std::vector<SeenBox>& seen);

// The group and item texts of the tree, one "Group: item, item" line per group.
QStringList TreeLines(const QTreeWidget* tree);
QStringList MemoLines(const QPlainTextEdit* memo);
// The item node that carries the item number.
QTreeWidgetItem* ItemNode(const QTreeWidget* tree, int itemNumber);

}  // namespace ostra::uitest

// A test program with its own user folders and the offscreen platform unless told otherwise.
#define OSTRA_UI_TEST_MAIN(TestClass)                         \
    int main(int argc, char** argv) {                         \
        qputenv("LC_ALL", "C.UTF-8");                         \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) { \
            qputenv("QT_QPA_PLATFORM", "offscreen");          \
        }                                                     \
        ostra::uitest::PrivateUserFolders folders;            \
        QApplication app(argc, argv);                         \
        app.setQuitOnLastWindowClosed(false);                 \
        TestClass test;                                       \
        return QTest::qExec(&test, argc, argv);               \
    }
