#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <ostream>

#include "cli/ProgramOptions.h"
#include "platform/SerialPort.h"

namespace ostra::cli {

struct StationOptions {
    ProgramOptions Program;  // Quiet: no bell at a failure
    int Boards = 0;          // 0: until Ctrl-C
    // Where the boards' runs keep EEPROM backups and their records.
    std::filesystem::path BackupFolder;
    std::filesystem::path RecordFile;
    // Asked by each port's thread with its own index: true ends that port's work as a stop
    // does (a test's limit on the port's virtual time). None: never.
    std::function<bool(std::size_t port)> GiveUp;
};

// Where a station shows what goes on: the finished boards' lines and the ports' problems go to
// log; on a terminal the ports' lines are redrawn on status, which must reach it unescaped; a
// station that cannot start says why on errors.
struct StationOutput {
    std::ostream& Log;
    std::ostream& Status;
    std::ostream& Errors;
    bool Terminal = false;
};

// A production line's programming station: on each port it waits for a board whose chip
// answers, programs it, shows PASS or FAIL until the board is taken off, and starts again.
// Every wait with the port open is on the port's own clock. Ends after options.Boards boards,
// or when Ctrl-C was asked for; returns the tool's exit code.
int RunStation(PortOpener& ports, const StationOptions& options, StationOutput output);

}  // namespace ostra::cli
