#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

#include "platform/PortList.h"

namespace ostra::ui {

// Puts a port monitor on the event loop: PortsChanged follows each port that comes or goes.
class PortWatcher : public QObject {
    Q_OBJECT

  public:
    PortWatcher(std::unique_ptr<PortMonitor> monitor, QObject* parent);

  signals:
    void PortsChanged();

  private:
    std::unique_ptr<PortMonitor> monitor_;
    QSocketNotifier* notifier_;
};

}  // namespace ostra::ui
