#pragma once

#include <QObject>
#include <map>
#include <memory>
#include <string>

#include "forms/FormWindow.h"
#include "ui/qt/FormWindow.h"

namespace ostra::ui {

// The forms layer's toolkit made of Qt: its windows are QtFormWindows, its event loop Qt's.
class QtToolkit : public QObject, public forms::Toolkit {
    Q_OBJECT

  public:
    explicit QtToolkit(QObject* parent = nullptr);

    std::unique_ptr<forms::FormWindow> CreateWindow(const forms::FormTable& table,
                                                    forms::FormWindow* owner,
                                                    forms::FormEvents& events) override;
    void ProcessPendingEvents() override;
    void Beep() override;
    bool OpenAddress(const std::string& address) override;
    void WatchPorts(std::unique_ptr<PortMonitor> monitor, std::function<void()> changed) override;
    void EndApplication() override;

    // The window of a table, by the table's name; null before it is made.
    QtFormWindow* Window(const std::string& name) const;

  signals:
    void ApplicationEndRequested();

  private:
    std::map<std::string, QtFormWindow*> windows_;
};

}  // namespace ostra::ui
