#include "cli/BackupFarewells.h"

#include "platform/Interrupt.h"

namespace ostra::cli {

BackupFarewells::BackupFarewells(std::size_t ports) : parts_(ports) {}

void BackupFarewells::Set(std::size_t port, std::string text) {
    const std::lock_guard<std::mutex> hold(lock_);
    parts_.at(port) = std::move(text);
    std::string whole;
    for (const std::string& part : parts_) {
        whole += part;
    }
    // Under the lock, so that two runs cannot hand over halves of each other's text.
    SetInterruptFarewell(whole);
}

std::string BackupFarewells::Text() const {
    const std::lock_guard<std::mutex> hold(lock_);
    std::string whole;
    for (const std::string& part : parts_) {
        whole += part;
    }
    return whole;
}

}  // namespace ostra::cli
