/*
 * Gives the window tests surroundings of their own: private user folders, throwaway catalog
 * copies, made-up serial ports and a watcher for modal windows. Program joins them: it builds an
 * environment from the fake ports, a port memory and the catalog path, and creates the windows on
 * it. A port added with Plug() is announced through a pipe to the PipeMonitor that Watch() handed
 * out. ModalWatcher calls a test's handler from a timer, so the handler also runs while a modal
 * window holds up the test.
 */
#include "UiTestSupport.h"

#include <fcntl.h>
#include <unistd.h>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

#include "programming/ProgrammingRun.h"
#include "programming/RunRecord.h"

namespace ostra::uitest {

namespace {

// Counted from the creation of the watcher, not from the opening of a window, so all windows under
// one watcher share this minute.
constexpr qint64 kGiveUpMs = 60'000;

}  // namespace

PrivateUserFolders::PrivateUserFolders() {
    for (const char* name : {"config", "data", "state", "runtime"}) {
        QDir(root_.path()).mkpath(name);
    }
    QFile::setPermissions(Runtime(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_CONFIG_HOME", Config().toUtf8());
    qputenv("XDG_DATA_HOME", root_.filePath("data").toUtf8());
    // The run log: the updates of one test must not meet the boards another test left erased.
    qputenv("XDG_STATE_HOME", root_.filePath("state").toUtf8());
    qputenv("XDG_RUNTIME_DIR", Runtime().toUtf8());
}

CatalogCopy::CatalogCopy(const QString& source) {
    if (source.isEmpty()) {
        return;
    }
    const QDir from(source);
    // AllDirs: the name filters pick files, never which folders are entered.
    QDirIterator files(source, {"ostra.INI", "*.hex", "*.bin", "*.png", "*.jpg"},
                       QDir::Files | QDir::AllDirs | QDir::NoDotAndDotDot,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        if (files.fileInfo().isDir()) {
            continue;
        }
        // For Firmware/display.hex the folder Firmware is made first, since QFile::copy() creates
        // no folders. For ostra.INI the path is ".", which already exists.
        const QString relative = from.relativeFilePath(file);
        QDir(dir_.path()).mkpath(QFileInfo(relative).path());
        QFile::copy(file, dir_.filePath(relative));
    }
}

QString DemoFolder() {
    return QStringLiteral(OSTRA_DEMO_FOLDER);
}

namespace {

// The read end of a pipe stands in for udev's socket: a byte is one event.
class PipeMonitor : public PortMonitor {
  public:
    // The descriptor is only borrowed: FakeMachinePorts closes it, so a monitor must not be used
    // after that object is gone.
    explicit PipeMonitor(int fd) : fd_(fd) {}
    int Descriptor() const override { return fd_; }
    bool TakeChanges() override {
        char events[64];
        return ::read(fd_, events, sizeof events) > 0;
    }

  private:
    int fd_;
};

}  // namespace

FakeMachinePorts::FakeMachinePorts(std::vector<SerialPortInfo> ports) : ports_(std::move(ports)) {
    // Non-blocking, so that TakeChanges() returns false on an empty pipe instead of waiting.
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        qFatal("no pipe for the fake port monitor");
    }
}

FakeMachinePorts::~FakeMachinePorts() {
    ::close(pipe_[0]);
    ::close(pipe_[1]);
}

std::unique_ptr<PortMonitor> FakeMachinePorts::Watch() {
    return std::make_unique<PipeMonitor>(pipe_[0]);
}

// The list changes before the event is written, so a window that reacts to the event already finds
// the port in List().
void FakeMachinePorts::Plug(const SerialPortInfo& port) {
    ports_.push_back(port);
    PutUsbAdaptersFirst(ports_);
    const char event = 1;
    if (::write(pipe_[1], &event, 1) != 1) {
        qFatal("the fake port monitor took no event");
    }
}

// Members are built in the order of their declaration: the ports and memories before Environment,
// and Forms last. Destruction runs backwards, so the windows go before the pipe they may watch.
// The lambdas hold this, so a Program must stay where it was built.
Program::Program(const QString& catalogPath, std::string versionCode,
                 std::vector<SerialPortInfo> ports, bool demo)
    : Machine(std::move(ports)),
      Environment{
          Ports,
          demo ? static_cast<forms::PortMemory&>(DemoMemory) : Settings,
          demo ? forms::PortListFor(true)
               : std::function<std::vector<SerialPortInfo>()>([this] { return Machine.List(); }),
          [this] { return Machine.Watch(); },
          catalogPath.toStdString(),
          std::move(versionCode),
          DefaultEepromBackupFolder(),
          DefaultRunRecordFile()},
      Forms(std::make_unique<forms::ProgramWindows>(Environment, Toolkit)) {}

Program::~Program() = default;

void Program::ShowMain(const QString& word) {
    Warning().ControlAs<QLineEdit>(forms::WarningFormControls::Edit)->setText(word);
    Main().show();
}

// The handler can be called from now until the watcher is destroyed, so whatever it captures has
// to outlive the watcher.
ModalWatcher::ModalWatcher(std::function<void(QWidget*)> handler) : handler_(std::move(handler)) {
    running_.start();
    // Every pass of the event loop, so that a run's every progress report gets a look.
    timer_.setInterval(0);
    connect(&timer_, &QTimer::timeout, this, &ModalWatcher::Tick);
    timer_.start();
}

void ModalWatcher::Tick() {
    QWidget* modal = QApplication::activeModalWidget();
    if (running_.elapsed() > kGiveUpMs && modal != nullptr) {
        gaveUp_ = true;
        // hide() ends a dialog's modal loop without a close event, which the dialog could put off
        // while a run is on.
        modal->hide();
        return;
    }
    handler_(modal);
}

bool AnswerIfMessageBox(QWidget* modal, std::vector<SeenBox>& seen) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (box == nullptr || !box->isVisible()) {
        return false;
    }
    // Noted before the click, which closes the box and lets its owner destroy it.
    seen.push_back({box->icon(), box->text(), box->windowTitle()});
    if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
        ok->click();
        return true;
    }
    // A question: the answer that changes nothing.
    for (QAbstractButton* button : box->buttons()) {
        if (box->buttonRole(button) == QMessageBox::NoRole) {
            button->click();
            return true;
        }
    }
    return false;
}

QStringList MemoLines(const QPlainTextEdit* memo) {
    const QString text = memo->toPlainText();
    // split() would make one empty line of an empty text; an empty memo has to give no lines.
    return text.isEmpty() ? QStringList() : text.split('\n');
}

QTreeWidgetItem* NodeNamed(const QTreeWidget* tree, const QString& name) {
    const QList<QTreeWidgetItem*> found =
        tree->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.front();
}

}  // namespace ostra::uitest
