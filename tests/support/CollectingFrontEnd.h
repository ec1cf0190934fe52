#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "programming/RunEvents.h"

namespace ostra::test {

// What a run tells, kept for the test to look at: the log, the chip, each progress report's
// phase, the silent times of waits, the backup saved and the report. It stops the run and
// answers questions only where the test says.
class CollectingFrontEnd : public RunFrontEnd {
  public:
    void Hear(const RunEvent& event) override {
        answeringReport_ = false;
        if (const auto* line = std::get_if<run_event::LogLine>(&event)) {
            Log.push_back(line->Text);
            if (OnLogLine) {
                OnLogLine(line->Text);
            }
        } else if (const auto* chip = std::get_if<run_event::ChipFound>(&event)) {
            Chip = chip->Name;
        } else if (const auto* report = std::get_if<run_event::Progress>(&event)) {
            ++Reports;
            Phases.push_back(report->Phase);
            answeringReport_ = true;
            stopAtReport_ = StopWhen && StopWhen(report->Position, report->Total, report->Phase);
        } else if (const auto* wait = std::get_if<run_event::LineWaiting>(&event)) {
            Waits.push_back(wait->SilentMs);
        } else if (const auto* saved = std::get_if<run_event::BackupSaved>(&event)) {
            Backup = saved->Backup;
        } else if (const auto* end = std::get_if<run_event::Finished>(&event)) {
            Report = end->Report;
            ++FinishedCalls;
            if (OnFinished) {
                OnFinished();
            }
        }
    }

    // The answer to the report just heard, or, while the run waits on the line, to the wait.
    bool StopRequested() override {
        if (answeringReport_) {
            answeringReport_ = false;
            return stopAtReport_;
        }
        return StopWaitingWhen && StopWaitingWhen();
    }

    bool Decide(const RunQuestion& question) override {
        Questions.push_back(question);
        return Answer && Answer(question);
    }

    std::vector<std::string> Log;
    std::string Chip;
    std::vector<ProgressPhase> Phases;
    int Reports = 0;
    std::vector<unsigned> Waits;  // every silent time the run heard of, in order
    std::optional<std::filesystem::path> Backup;
    std::vector<RunQuestion> Questions;
    RunReport Report;
    int FinishedCalls = 0;

    std::function<bool(int32_t, int32_t, ProgressPhase)> StopWhen;
    std::function<bool()> StopWaitingWhen;
    std::function<bool(const RunQuestion&)> Answer;
    std::function<void()> OnFinished;
    std::function<void(const std::string&)> OnLogLine;

  private:
    bool answeringReport_ = false;
    bool stopAtReport_ = false;
};

}  // namespace ostra::test
