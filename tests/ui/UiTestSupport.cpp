#include "UiTestSupport.h"

#include <fcntl.h>
#include <unistd.h>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QPlainTextEdit>
#include <QTreeWidget>

#include "programming/ProgrammingRun.h"
#include "programming/RunRecord.h"
#include "ui/TreeViewData.h"

namespace ostra::uitest {

namespace {

constexpr qint64 kGiveUpMs = 60'000;

}  // namespace

PrivateUserFolders::PrivateUserFolders() {
    for (const char* name : {"config", "data", "runtime"}) {
        QDir(root_.path()).mkpath(name);
    }
    QFile::setPermissions(Runtime(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_CONFIG_HOME", Config().toUtf8());
    qputenv("XDG_DATA_HOME", root_.filePath("data").toUtf8());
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
        const QString relative = from.relativeFilePath(file);
        QDir(dir_.path()).mkpath(QFileInfo(relative).path());
        QFile::copy(file, dir_.filePath(relative));
    }
}

void CatalogCopy::WriteCatalog(const QString& text) const {
    QFile file(Path());
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(text.toUtf8());
}

QString DemoFolder() {
    return QStringLiteral(OSTRA_DEMO_FOLDER);
}

QString WorkedExampleFolder() {
    return QStringLiteral(OSTRA_TEST_DATA "/catalog/worked-example");
}

namespace {

// The read end of a pipe stands in for udev's socket: a byte is one event.
class PipeMonitor : public PortMonitor {
  public:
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

void FakeMachinePorts::Plug(const SerialPortInfo& port) {
    ports_.push_back(port);
    PutUsbAdaptersFirst(ports_);
    Announce();
}

void FakeMachinePorts::Pull(const std::string& name) {
    std::erase_if(ports_, [&](const SerialPortInfo& port) { return port.Name == name; });
    Announce();
}

void FakeMachinePorts::Announce() {
    const char event = 1;
    if (::write(pipe_[1], &event, 1) != 1) {
        qFatal("the fake port monitor took no event");
    }
}

SerialPortInfo NamedPort(const std::string& name) {
    SerialPortInfo port;
    port.Name = name;
    return port;
}

SerialPortInfo UsbAdapter(const std::string& name, const std::string& serial) {
    SerialPortInfo port;
    port.Name = name;
    port.Vendor = "Future Technology Devices International, Ltd";
    port.Model = "FT232 Serial (UART) IC";
    port.SerialNumber = serial;
    port.StablePath = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_" + serial + "-if00-port0";
    port.Usb = true;
    return port;
}

Program::Program(const QString& catalogPath, std::string versionCode,
                 std::vector<SerialPortInfo> ports, bool demo)
    : Machine(std::move(ports)),
      Environment{
          Ports,
          demo ? static_cast<ui::PortMemory&>(DemoMemory) : Settings,
          demo ? ui::PortListFor(true)
               : std::function<std::vector<SerialPortInfo>()>([this] { return Machine.List(); }),
          [this] { return Machine.Watch(); },
          catalogPath.toStdString(),
          std::move(versionCode),
          DefaultEepromBackupFolder(),
          DefaultRunRecordFile()} {
    WarningForm = std::make_unique<ui::TWarningForm>(Environment, Forms);
    Forms.WarningForm = WarningForm.get();
    MainForm = std::make_unique<ui::TMainForm>(Environment, Forms);
    Forms.MainForm = MainForm.get();
    ProgForm = std::make_unique<ui::TProgForm>(Environment, MainForm.get());
    Forms.ProgForm = ProgForm.get();
}

Program::~Program() = default;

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
        if (auto* progForm = qobject_cast<ui::TProgForm*>(modal)) {
            progForm->AbortRequested = true;
        }
        modal->close();
        return;
    }
    handler_(modal);
}

bool AnswerIfMessageBox(QWidget* modal, std::vector<SeenBox>& seen) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (box == nullptr || !box->isVisible()) {
        return false;
    }
    seen.push_back({box->icon(), box->text(), box->windowTitle()});
    box->button(QMessageBox::Ok)->click();
    return true;
}

QStringList TreeLines(const QTreeWidget* tree) {
    QStringList lines;
    for (int g = 0; g < tree->topLevelItemCount(); ++g) {
        const QTreeWidgetItem* group = tree->topLevelItem(g);
        QStringList items;
        for (int i = 0; i < group->childCount(); ++i) {
            items << group->child(i)->text(0);
        }
        lines << group->text(0) + ": " + items.join(", ");
    }
    return lines;
}

QStringList MemoLines(const QPlainTextEdit* memo) {
    const QString text = memo->toPlainText();
    return text.isEmpty() ? QStringList() : text.split('\n');
}

QTreeWidgetItem* ItemNode(const QTreeWidget* tree, int itemNumber) {
    for (int g = 0; g < tree->topLevelItemCount(); ++g) {
        QTreeWidgetItem* group = tree->topLevelItem(g);
        for (int i = 0; i < group->childCount(); ++i) {
            const auto data = ui::NodeData(group->child(i));
            if (data && data->ItemNumber == itemNumber) {
                return group->child(i);
            }
        }
    }
    return nullptr;
}

}  // namespace ostra::uitest
