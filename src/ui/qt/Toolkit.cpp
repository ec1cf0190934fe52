/*
 * Serves the forms layer with Qt's own facilities and keeps an index by name of the windows it
 * makes. The caller owns each window; the index holds plain pointers, and a window's destroyed
 * signal takes its name out. Port changes run from the monitor through a PortWatcher to the
 * callback.
 */
#include "ui/qt/Toolkit.h"

#include <QApplication>
#include <QDesktopServices>
#include <QUrl>

#include "ui/qt/PortWatcher.h"

namespace ostra::ui {

QtToolkit::QtToolkit(QObject* parent) : QObject(parent) {}

std::unique_ptr<forms::FormWindow> QtToolkit::CreateWindow(const forms::FormTable& table,
                                                           forms::FormWindow* owner,
                                                           forms::FormEvents& events) {
    // An owner that is null or no QtFormWindow gives a window without an owner.
    auto window = std::make_unique<QtFormWindow>(table, dynamic_cast<QtFormWindow*>(owner), events);
    windows_[table.Name] = window.get();
    connect(window.get(), &QObject::destroyed, this,
            [this, name = table.Name] { windows_.erase(name); });
    return window;
}

void QtToolkit::ProcessPendingEvents() {
    QCoreApplication::processEvents();
}

void QtToolkit::Beep() {
    QApplication::beep();
}

bool QtToolkit::OpenAddress(const std::string& address) {
    // fromUserInput supplies a scheme where the address has none.
    return QDesktopServices::openUrl(QUrl::fromUserInput(QString::fromStdString(address)));
}

void QtToolkit::WatchPorts(std::unique_ptr<PortMonitor> monitor, std::function<void()> changed) {
    if (!monitor) {
        return;
    }
    // As a child of the toolkit, the watcher and its monitor live as long as the toolkit does.
    auto* watcher = new PortWatcher(std::move(monitor), this);
    connect(watcher, &PortWatcher::PortsChanged, this, [changed] { changed(); });
}

void QtToolkit::EndApplication() {
    emit ApplicationEndRequested();
}

QtFormWindow* QtToolkit::Window(const std::string& name) const {
    const auto found = windows_.find(name);
    return found == windows_.end() ? nullptr : found->second;
}

}  // namespace ostra::ui
