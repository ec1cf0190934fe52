#pragma once

#include <chrono>
#include <memory>
#include <vector>

#include "emulator/RunningBoard.h"
#include "sim/BoardLine.h"
#include "simtool/ConsoleLink.h"
#include "simtool/PtyServer.h"

namespace ostra::sim {

// The board behind the served programmer, running beside it and paced to the wall clock; its
// console goes to a pseudo-terminal (if any) and to this program's standard output.
class BoardCompanion : public LineCompanion {
  public:
    // boards: the line of boards, if boards come and go; the console may be null.
    BoardCompanion(AvrTarget& target, const emulator::CoreChip& chip, uint32_t crystalHertz,
                   const BoardLine* boards, std::unique_ptr<ConsoleLink> console);

    void AfterProgrammer() override;
    void Step() override;

  private:
    void Show(uint8_t byte);

    const BoardLine* boards_;
    std::unique_ptr<ConsoleLink> console_;
    emulator::RunningBoard board_;
    bool toldStopped_ = false;
    std::vector<uint8_t> shown_;  // the board's bytes since the last step
};

}  // namespace ostra::sim
