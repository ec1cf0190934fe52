// Each demo item programmed on the built-in simulator twice: on the datasheet model, and on the
// same model with every busy time zero, as the simulated chip was before it had any. On the
// simulator's clock the difference is what the programmer waited out for the busy chip; the
// busy times that passed while the host waited anyway (its 30 ms after the chip erase) cost
// nothing. Per item: the run on the model (model_ms), the difference, what the programmer waited
// out (waited_out_ms, the same to within the rounding of the line's byte times) and the busy
// times added up (busy_ms).
#include <algorithm>
#include <filesystem>

#include "BenchSupport.h"
#include "catalog/CatalogReader.h"
#include "programming/PortsByName.h"

namespace ostra::bench {
namespace {

struct DemoItem {
    int Number;
    RunParameters Parameters;
};

std::vector<DemoItem> DemoItems() {
    const std::filesystem::path folder = OSTRA_DEMO_FOLDER;
    catalog::CatalogReader catalog((folder / "ostra.INI").string());
    std::vector<DemoItem> items;
    for (int n = 1; n <= 99; ++n) {
        const std::string section = "ITEM_" + std::to_string(n);
        const std::string firmware = catalog.Read(section, "Firmware");
        const std::string chip = catalog.Read(section, "Processor_1");
        const std::filesystem::path file = folder / "Firmware" / firmware;
        if (firmware.empty() || chip.empty() || !std::filesystem::exists(file)) {
            continue;
        }
        items.push_back({n,
                         {"SIM:" + chip, file.string(), catalog.Read(section, "Fuse_Lo_1"),
                          catalog.Read(section, "Fuse_Hi_1"), catalog.Read(section, "Fuse_Ex_1"),
                          catalog.Read(section, "Speed_1")}});
    }
    return items;
}

struct Timing {
    uint64_t LineMicroseconds = 0;
    uint64_t WaitedOut = 0;
    uint64_t Busy = 0;
};

// One run on a fresh chip whose EEPROM holds a calibration block, on the simulator's clock.
Timing Run(const DemoItem& item, bool busy, std::string& problem) {
    TempFolder folder;
    PortsByName system;
    const std::string& port = item.Parameters.PortName;
    // The clock counts the line's bytes at 115200 baud, as a real line would take them.
    system.Simulators().Clock(port).Baud = 115200;
    sim::ProgrammerSim& programmer = *system.Simulators().Programmer(port);
    if (!busy) {
        programmer.Target().SetBusyTimes({});
    }
    std::vector<uint8_t>& eeprom = programmer.Target().Eeprom();
    for (std::size_t i = 0; i < std::min<std::size_t>(eeprom.size(), 64); ++i) {
        eeprom[i] = static_cast<uint8_t>(i * 13 + 5);
    }
    ProgrammingRun run(system, folder / "backups");
    QuietObserver observer;
    const RunReport result = run.Execute({item.Parameters, {}}, observer);
    if (result.Outcome != RunOutcome::kSucceeded) {
        problem =
            "item " + std::to_string(item.Number) + ": " + Describe(result, observer.LastLine);
    }
    return {system.Simulators().Clock(port).Microseconds,
            static_cast<uint64_t>(programmer.WaitedOut().count()),
            static_cast<uint64_t>(programmer.Target().TotalBusy().count())};
}

void DemoItemsOnTheDatasheetModel(benchmark::State& state) {
    const std::vector<DemoItem> items = DemoItems();
    if (items.empty()) {
        state.SkipWithError("no demo item with its firmware in " OSTRA_DEMO_FOLDER);
        return;
    }
    std::string problem;
    for (auto _ : state) {
        for (const DemoItem& item : items) {
            const Timing model = Run(item, true, problem);
            const Timing without = Run(item, false, problem);
            if (!problem.empty()) {
                state.SkipWithError(problem.c_str());
                return;
            }
            const std::string name = "item" + std::to_string(item.Number);
            state.counters[name + "_model_ms"] = model.LineMicroseconds / 1e3;
            state.counters[name + "_difference_ms"] =
                (static_cast<double>(model.LineMicroseconds) -
                 static_cast<double>(without.LineMicroseconds)) /
                1e3;
            state.counters[name + "_waited_out_ms"] = model.WaitedOut / 1e3;
            state.counters[name + "_busy_ms"] = model.Busy / 1e3;
        }
    }
}

BENCHMARK(DemoItemsOnTheDatasheetModel)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace ostra::bench
