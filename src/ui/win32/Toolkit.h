#pragma once

#include "ui/win32/Win32Api.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "forms/FormWindow.h"
#include "ui/win32/FormWindow.h"

namespace ostra::ui {

// The forms layer's toolkit made of Win32: its windows are Win32FormWindows, its event loop
// the thread's message queue.
class Win32Toolkit : public forms::Toolkit {
  public:
    std::unique_ptr<forms::FormWindow> CreateWindow(const forms::FormTable& table,
                                                    forms::FormWindow* owner,
                                                    forms::FormEvents& events) override;
    void ProcessPendingEvents() override;
    void Beep() override;
    bool OpenAddress(const std::string& address) override;
    void WatchPorts(std::unique_ptr<PortMonitor> monitor, std::function<void()> changed) override;
    void EndApplication() override;

    // A serial port came or went: the watcher, if any, hears of it.
    void PortsChanged();
    // Runs the message loop until the program ends; the value PostQuitMessage was given.
    int Run();
    // The window of a table, by the table's name; null before it is made.
    Win32FormWindow* Window(const std::string& name) const;

  private:
    std::map<std::string, Win32FormWindow*> windows_;
    bool ending_ = false;
    std::function<void()> portsChanged_;
};

}  // namespace ostra::ui
