// The installed version of the demo boards read through a pseudo-terminal, with ostra-sim
// pacing every byte at 115200 baud: the fast path (the blocks where the item's file keeps its
// version text) against the full read of the flash.
#include <chrono>

#include "BenchSupport.h"
#include "catalog/CatalogNames.h"
#include "catalog/CatalogReader.h"
#include "catalog/ItemInfo.h"
#include "programming/InstalledVersion.h"
#include "programming/PortsByName.h"
#include "support/SimProcess.h"

namespace ostra::bench {
namespace {

constexpr unsigned kBaud = 115200;

// flashed: start the simulator with the item's own firmware (the fast path finds it), or with
// a blank chip (the fast path misses and the whole flash is read).
void ReadInstalledOverPty(benchmark::State& state, int item, bool flashed) {
    const std::string folder = OSTRA_DEMO_FOLDER;
    const catalog::CatalogReader demo(folder + "/ostra.INI");
    if (!demo.Present(catalog::ItemSection(item), "NAME")) {
        state.SkipWithError("the demo catalog is not built");
        return;
    }
    const catalog::ItemFirmware firmware = catalog::ReadItemFirmware(demo, folder, item);
    std::vector<std::string> simOptions = {"--chip", "ATmega644P", "--baud", std::to_string(kBaud)};
    if (flashed) {
        simOptions.insert(simOptions.end(), {"--flash", firmware.Path});
    }
    for (auto _ : state) {
        std::unique_ptr<test::SimProcess> sim;
        try {
            sim = std::make_unique<test::SimProcess>(simOptions);
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
            break;
        }
        PortsByName system;
        CountingOpener ports(system);
        InstalledVersion result;
        const auto start = std::chrono::steady_clock::now();
        try {
            result = ReadInstalledVersion(ports, {sim->Path(), firmware.Path, firmware.Pattern});
        } catch (const EProgError& error) {
            state.SkipWithError(("link error " + std::to_string(error.Code)).c_str());
            break;
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const bool fast = result.Path == FlashReadPath::kFastPath;
        if (fast != flashed) {
            state.SkipWithError(("took the " + ReadPathText(result.Path)).c_str());
            break;
        }
        state.SetIterationTime(seconds);
        const LineCounts& counts = ports.Counts;
        state.counters["line_s"] = seconds;
        // What the bytes and the protocol's waits need at the least.
        state.counters["wire+waits_s"] =
            (counts.BytesOut + counts.BytesIn) * 10.0 / kBaud + counts.WaitedMs / 1000.0;
        state.counters["flash_bytes"] = result.BytesRead;
    }
}

BENCHMARK_CAPTURE(ReadInstalledOverPty, fast_item1_kd7_main, 1, true)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadInstalledOverPty, fast_item2_kd7_panel, 2, true)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadInstalledOverPty, fast_item3_rt2_tuner, 3, true)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadInstalledOverPty, fast_item6_test_adapter, 6, true)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadInstalledOverPty, fast_item8_display, 8, true)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadInstalledOverPty, full_item1_kd7_main, 1, false)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ostra::bench
