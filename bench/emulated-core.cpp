// The emulated core unpaced, one chip at a time on one thread: how many simulated seconds of a
// firmware that never sleeps it runs per wall-clock second. A board behind ostra-sim --run needs
// one simulated second per second; the rest is what a machine has left. The rate is per second
// of the thread's own time (one core's seconds), so that builds beside it do not count.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "emulator/AvrCore.h"
#include "emulator/CoreChips.h"
#include "programmer/ChipTable.h"
#include "programmer/FirmwareLoader.h"

namespace ostra::bench {
namespace {

constexpr uint32_t kHertz = 16'000'000;
constexpr uint64_t kCyclesPerIteration = kHertz / 10;  // 0.1 s simulated

void UnpacedCore(benchmark::State& state, const char* chipName) {
    const ChipInfo* chip = FindChipByName(chipName);
    const emulator::CoreChip* coreChip = emulator::FindCoreChip(chipName);
    auto core =
        coreChip != nullptr ? emulator::AvrCore::Make(std::string(coreChip->Core)) : nullptr;
    if (chip == nullptr || core == nullptr) {
        state.SkipWithError("no emulated core for this chip");
        return;
    }
    std::string mcu(coreChip->Core);
    std::vector<uint8_t> flash(static_cast<std::size_t>(chip->FlashSize), 0xFF);
    LoadHexFile(std::string(OSTRA_BENCH_FIRMWARE) + "/busy-" + mcu + ".hex", flash.data(),
                chip->FlashSize);
    core->LoadFlash(flash);
    core->SetFrequency(kHertz);
    core->Reset(0);
    for (auto _ : state) {
        if (!core->Run(kCyclesPerIteration)) {
            state.SkipWithError("the core stopped");
            return;
        }
    }
    state.counters["sim_s_per_s"] =
        benchmark::Counter(static_cast<double>(kCyclesPerIteration) / kHertz,
                           benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK_CAPTURE(UnpacedCore, ATtiny13, "ATtiny13")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(UnpacedCore, ATtiny2313, "ATtiny2313")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(UnpacedCore, ATmega48, "ATmega48")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(UnpacedCore, ATmega8, "ATmega8")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(UnpacedCore, ATmega88, "ATmega88")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(UnpacedCore, ATmega16, "ATmega16")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(UnpacedCore, ATmega168, "ATmega168")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(UnpacedCore, ATmega32, "ATmega32")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(UnpacedCore, ATmega128, "ATmega128")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(UnpacedCore, ATmega644, "ATmega644")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(UnpacedCore, ATmega644P, "ATmega644P")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(UnpacedCore, ATmega2560, "ATmega2560")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ostra::bench
