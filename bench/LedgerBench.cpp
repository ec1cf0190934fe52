// The serial ledger's cost per board, as a run pays it: the series checked, a number reserved,
// marked written, committed, and the run ended, each one synchronous transaction on a real file.
// The counters give the median and the 90th percentile of the boards' own times (real time: the
// cost is the disk's flushes), on a new ledger and on one that already holds a thousand numbers.
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "ledger/SerialLedger.h"

namespace ostra::bench {
namespace {

const ledger::SeriesDefinition kSeries{"boards", "bench-1", 1, 10'000'000};

void OneBoard(ledger::SerialLedger& ledger, int64_t board) {
    const std::string run = "run-" + std::to_string(board);
    ledger.UseSeries(kSeries);
    const uint64_t number = ledger.Reserve(kSeries.Counter, {run, "ttyUSB0", "bench-1"});
    ledger.MarkWritten(kSeries.Counter, number, run);
    ledger.Commit(kSeries.Counter, number, run);
    ledger.EndRun(run);
}

// state.range(0): how many boards the ledger held before the measured ones.
void LedgerCostPerBoard(benchmark::State& state) {
    TempFolder folder;
    std::unique_ptr<ledger::SerialLedger> ledger =
        ledger::OpenMachineLedger(folder / "ledger.sqlite");
    int64_t board = 0;
    for (; board < state.range(0); ++board) {
        OneBoard(*ledger, board);
    }
    std::vector<double> boardMs;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        OneBoard(*ledger, board++);
        boardMs.push_back(Milliseconds(std::chrono::steady_clock::now() - start));
    }
    CountTimes(state, "", boardMs);
}
BENCHMARK(LedgerCostPerBoard)
    ->Arg(0)
    ->Arg(1000)
    ->Iterations(300)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// Opening the ledger: the schema check and the sweep for runs that died.
void LedgerOpen(benchmark::State& state) {
    TempFolder folder;
    {
        auto ledger = ledger::OpenMachineLedger(folder / "ledger.sqlite");
        for (int64_t board = 0; board < state.range(0); ++board) {
            OneBoard(*ledger, board);
        }
    }
    for (auto _ : state) {
        auto ledger = ledger::OpenMachineLedger(folder / "ledger.sqlite");
        benchmark::DoNotOptimize(ledger.get());
    }
}
BENCHMARK(LedgerOpen)->Arg(1000)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ostra::bench
