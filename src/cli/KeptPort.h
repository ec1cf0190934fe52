#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/SerialPort.h"

namespace ostra::cli {

// Keeps one port open across several links, each of which opens it through this opener and
// gets it lent: a station asks a board for its chip and programs it without closing the line
// in between, since a closed line may count as the board being done with.
class KeptPort : public PortOpener {
  public:
    explicit KeptPort(PortOpener& inner) : inner_(inner) {}

    // Opens the port on the first call, then lends the same one while it is held.
    OpenResult Open(const std::string& name) override;
    // Closes the port; the next Open opens it afresh.
    void Release() { held_.reset(); }
    // Waits on the held port's clock; false, without waiting, when no port is held.
    bool Sleep(unsigned milliseconds) {
        if (!held_) {
            return false;
        }
        held_->Sleep(milliseconds);
        return true;
    }

  private:
    PortOpener& inner_;
    std::unique_ptr<SerialPort> held_;
};

}  // namespace ostra::cli
