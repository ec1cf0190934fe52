#pragma once

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "cli/JsonEvents.h"

namespace ostra::cli {

// How one board's run ended, for the lines after several runs.
struct BoardResult {
    std::string Port;
    std::string Chip;
    bool Ok = false;
    std::string Message;  // why it failed
    std::string Backup;   // where a failed board's EEPROM is kept, if it was saved
    double Seconds = 0;
};

double SecondsSince(std::chrono::steady_clock::time_point start);

// A port's name as part of a file name: "/dev/ttyUSB0" is "dev_ttyUSB0", "SIM:ATmega328P" is
// "SIM_ATmega328P"; only letters, digits, "-" and "_" are kept.
std::string SafePortName(const std::string& port);

// One line per board with its result and time, then "N of M boards programmed". Quiet keeps
// only the failed boards' lines, on errors.
void PrintResults(const std::vector<BoardResult>& results, std::ostream& out, std::ostream& errors,
                  bool quiet);

// The fields of the summary event that ends --json output of several runs.
JsonFields SummaryFields(const std::vector<BoardResult>& results, int exitCode);

}  // namespace ostra::cli
