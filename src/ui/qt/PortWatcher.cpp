/*
 * Waits on the monitor's descriptor through a socket notifier and emits PortsChanged when
 * TakeChanges confirms a change.
 */
#include "ui/qt/PortWatcher.h"

namespace ostra::ui {

PortWatcher::PortWatcher(std::unique_ptr<PortMonitor> monitor, QObject* parent)
    : QObject(parent),
      monitor_(std::move(monitor)),
      notifier_(new QSocketNotifier(monitor_->Descriptor(), QSocketNotifier::Read, this)) {
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        if (monitor_->TakeChanges()) {
            emit PortsChanged();
        }
    });
}

}  // namespace ostra::ui
