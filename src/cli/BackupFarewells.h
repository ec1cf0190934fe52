#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace ostra::cli {

// What a second Ctrl-C must still tell when several runs go side by side: where each board's
// EEPROM is kept. Runs add their part from their own threads; the whole text is handed to the
// interrupt handler each time, in the order the ports were given.
class BackupFarewells {
  public:
    explicit BackupFarewells(std::size_t ports);
    // The text that names this port's backup (empty: nothing to tell for it).
    void Set(std::size_t port, std::string text);
    std::string Text() const;

  private:
    mutable std::mutex lock_;
    std::vector<std::string> parts_;
};

}  // namespace ostra::cli
