#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace ostra::test {

// ostra-sim running in a child process for as long as this object lives. The constructor
// returns once the simulator has printed its pseudo-terminal, so the line is ready to use; the
// destructor terminates and reaps the child whatever happened in between.
class SimProcess {
  public:
    explicit SimProcess(const std::vector<std::string>& options);
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // The slave side of the pseudo-terminal, as the simulator printed it.
    const std::string& Path() const { return path_; }
    // Sends SIGTERM and waits for the child; returns its exit code (128 + signal if killed).
    int Stop();

  private:
    pid_t pid_ = -1;
    int output_ = -1;
    std::string path_;
};

}  // namespace ostra::test
