#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "programming/ProgrammingRun.h"

namespace ostra::test {

// What a run reports, kept for the test to look at: the log as the run left it, the chip, each
// progress report's phase, and the result. It never stops the run; a test that must derives
// from it.
class CollectingObserver : public RunObserver {
  public:
    void ClearLog() override { Log.clear(); }
    void LogLine(const std::string& line) override { Log.push_back(line); }
    void ChipIdentified(const std::string& name) override { Chip = name; }
    bool Progress(int32_t /*position*/, int32_t /*total*/, ProgressPhase phase) override {
        Phases.push_back(phase);
        return false;
    }
    void Finished(const RunResult& result) override { Result = result; }

    std::vector<std::string> Log;
    std::string Chip;
    std::vector<ProgressPhase> Phases;
    RunResult Result;
};

}  // namespace ostra::test
