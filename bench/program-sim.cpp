// A full image programmed on the built-in simulator in virtual time: what the host itself
// spends per programmed KiB, with no line to wait for.
#include <algorithm>

#include "BenchSupport.h"
#include "programming/PortsByName.h"

namespace ostra::bench {
namespace {

void ProgramInProcess(benchmark::State& state, const char* chip, std::size_t flashSize) {
    TempFolder folder;
    const std::string firmware = WriteFullImage(folder / "firmware.bin", flashSize, 1);
    const std::string port = std::string("SIM:") + chip;
    PortsByName system;
    // The simulator's clock counts wire time; nobody waits for it.
    system.Simulators().Clock(port).Baud = 115200;
    std::vector<uint8_t>& eeprom = system.Simulators().Programmer(port)->Target().Eeprom();
    for (std::size_t i = 0; i < eeprom.size(); ++i) {
        eeprom[i] = static_cast<uint8_t>(i * 13 + 5);
    }
    CountingOpener ports(system);
    ProgrammingRun run(ports, folder / "backups");

    uint64_t virtualMicroseconds = 0;
    for (auto _ : state) {
        QuietObserver observer;
        const uint64_t before = system.Simulators().Clock(port).Microseconds;
        const RunReport result = run.Execute({{port, firmware, "", "", "", ""}, {}}, observer);
        if (result.Outcome != RunOutcome::kSucceeded) {
            state.SkipWithError(Describe(result, observer.LastLine).c_str());
            break;
        }
        virtualMicroseconds = system.Simulators().Clock(port).Microseconds - before;
    }
    const double kib = flashSize / 1024.0;
    state.counters["host_per_KiB"] = benchmark::Counter(
        kib, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    // The same run on a real line at 115200 baud, for comparison with the paced benchmark.
    state.counters["line_s"] = virtualMicroseconds / 1e6;
    const double iterations = std::max<double>(1, static_cast<double>(state.iterations()));
    state.counters["bytes"] = (ports.Counts.BytesOut + ports.Counts.BytesIn) / iterations;
}

BENCHMARK_CAPTURE(ProgramInProcess, ATmega644P, "ATmega644P", 65536)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(ProgramInProcess, ATmega2560, "ATmega2560", 262144)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace ostra::bench
