#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "platform/SerialPort.h"

namespace ostra {

// Opens ports through another opener and writes every byte sent ("> ") and received ("< "),
// one line per call, to a trace file: for finding out what a programmer really does.
class TracingPortOpener : public PortOpener {
  public:
    // Throws std::runtime_error when the trace file cannot be created.
    TracingPortOpener(PortOpener& inner, const std::string& traceFile);
    ~TracingPortOpener() override;
    TracingPortOpener(const TracingPortOpener&) = delete;
    TracingPortOpener& operator=(const TracingPortOpener&) = delete;

    OpenResult Open(const std::string& name) override;

  private:
    PortOpener& inner_;
    std::FILE* trace_;
};

}  // namespace ostra
