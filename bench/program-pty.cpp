// A full image programmed through a pseudo-terminal, with ostra-sim pacing every byte at the
// serial rate: how much longer than the bytes need on the wire does the run take?
#include <chrono>

#include "BenchSupport.h"
#include "programmer/RavaRava.h"
#include "programming/PortsByName.h"
#include "support/SimProcess.h"

namespace ostra::bench {
namespace {

constexpr unsigned kBaud = 115200;

void ProgramOverPty(benchmark::State& state, const char* chip, std::size_t flashSize,
                    std::size_t eepromSize) {
    TempFolder folder;
    const std::string firmware = WriteFullImage(folder / "firmware.bin", flashSize, 1);
    const std::string eeprom = WriteFullImage(folder / "eeprom.bin", eepromSize, 2);
    for (auto _ : state) {
        std::unique_ptr<test::SimProcess> sim;
        try {
            sim = std::make_unique<test::SimProcess>(std::vector<std::string>{
                "--chip", chip, "--baud", std::to_string(kBaud), "--eeprom", eeprom});
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
            break;
        }
        PortsByName system;
        CountingOpener ports(system);
        ProgrammingRun run(ports, folder / "backups");
        QuietObserver observer;

        const auto start = std::chrono::steady_clock::now();
        const RunReport result =
            run.Execute({{sim->Path(), firmware, "", "", "", ""}, {}}, observer);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (result.Outcome != RunOutcome::kSucceeded) {
            state.SkipWithError(Describe(result, observer.LastLine).c_str());
            break;
        }
        state.SetIterationTime(seconds);

        // The protocol never has bytes going both ways at once: the host waits for every
        // answer before it sends on. So the line is busy for the sum of both directions.
        const LineCounts& counts = ports.Counts;
        const double wire = (counts.BytesOut + counts.BytesIn) * 10.0 / kBaud;
        const double waits = counts.WaitedMs / 1000.0;
        state.counters["run_s"] = seconds;
        state.counters["wire_s"] = wire;
        state.counters["waits_s"] = waits;
        state.counters["over_%"] = (seconds / (wire + waits) - 1) * 100;
        state.counters["bytes"] = static_cast<double>(counts.BytesOut + counts.BytesIn);
        state.counters["reads"] = static_cast<double>(counts.Reads);
        // Each read waits for the programmer: the extra time per turn of the line.
        state.counters["extra_us/read"] = (seconds - wire - waits) / counts.Reads * 1e6;
        // The EEPROM is read until two reads in a row agree: what the second read costs.
        state.counters["eeprom_reads"] = observer.EepromReads;
        state.counters["eeprom_s"] = observer.EepromReadSeconds();
        state.counters["eeprom_read_s"] = observer.EepromReadSeconds() / observer.EepromReads;
        state.counters["second_read_%"] =
            observer.EepromReadSeconds() / observer.EepromReads / seconds * 100;
    }
}

// One command and its echo over the pseudo-terminal with an unpaced simulator: the turn of the
// line that every exchange pays on top of its wire time.
void PtyRoundTrip(benchmark::State& state) {
    PortsByName ports;
    auto link = std::make_unique<TRavaRava>(&ports);
    try {
        test::SimProcess sim({});
        link->OpenPort(sim.Path());
        link->ResetProgrammer();
        for (auto _ : state) {
            link->SendCommand('P');
        }
        link.reset();  // the port closes before the simulator goes
    } catch (const EProgError& error) {
        state.SkipWithError(("link error " + std::to_string(error.Code)).c_str());
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
    }
}

BENCHMARK(PtyRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK_CAPTURE(ProgramOverPty, ATmega644P, "ATmega644P", 65536, 2048)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ProgramOverPty, ATmega2560, "ATmega2560", 262144, 4096)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ostra::bench
