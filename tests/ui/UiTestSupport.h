#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "forms/AppEnvironment.h"
#include "forms/DemoMode.h"
#include "forms/ProgramWindows.h"
#include "programming/PortsByName.h"
#include "support/TestPorts.h"
#include "ui/qt/FormWindow.h"
#include "ui/qt/Toolkit.h"
#include "ui/qt/SettingsPortMemory.h"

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

  private:
    QTemporaryDir dir_;
};

QString DemoFolder();  // the demo as the build lays it out beside the program

// The machine's serial ports as a test lays them out, with a monitor that tells the window of
// every change, as udev does when an adapter is plugged in or pulled out.
class FakeMachinePorts {
  public:
    explicit FakeMachinePorts(std::vector<SerialPortInfo> ports);
    ~FakeMachinePorts();
    std::vector<SerialPortInfo> List() const { return ports_; }
    std::unique_ptr<PortMonitor> Watch();
    void Plug(const SerialPortInfo& port);

  private:
    std::vector<SerialPortInfo> ports_;
    int pipe_[2] = {-1, -1};
};

using test::NamedPort;
using test::UsbAdapter;

// The program's three windows drawn by Qt, on a catalog, created in the program's order.
struct Program {
    explicit Program(const QString& catalogPath, std::string versionCode = {},
                     std::vector<SerialPortInfo> ports = {NamedPort("ttyS0"), NamedPort("ttyUSB0")},
                     bool demo = false);
    ~Program();

    ui::QtFormWindow& Warning() { return *Toolkit.Window("WarningForm"); }
    ui::QtFormWindow& Main() { return *Toolkit.Window("MainForm"); }
    ui::QtFormWindow& Prog() { return *Toolkit.Window("ProgForm"); }
    // The main window as the confirmation dialog opens it, without running it modally.
    void ShowMain(const QString& word = "YES");

    FakeMachinePorts Machine;
    PortsByName Ports;
    ui::SettingsPortMemory Settings;
    forms::DemoPortMemory DemoMemory;
    forms::AppEnvironment Environment;
    ui::QtToolkit Toolkit;
    std::unique_ptr<forms::ProgramWindows> Forms;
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

// Answers message boxes with OK, and questions with their no, and notes what they said.
bool AnswerIfMessageBox(QWidget* modal, std::vector<SeenBox>& seen);

QStringList MemoLines(const QPlainTextEdit* memo);
// The item node whose text is name.
QTreeWidgetItem* NodeNamed(const QTreeWidget* tree, const QString& name);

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
