// "history --last 5" on a run log of 100 MB: the newest records come from the end of the file,
// so the time and memory do not grow with the log.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include "BenchSupport.h"
#include "programming/RunLogReader.h"
#include "programming/RunRecord.h"

namespace ostra::bench {
namespace {

constexpr std::size_t kLogBytes = 100u << 20;

// A run log of about kLogBytes of records as runs write them, in stateFolder/ostra/runs.jsonl.
std::filesystem::path WriteLargeLog(const std::filesystem::path& stateFolder) {
    const std::filesystem::path file = stateFolder / "ostra" / "runs.jsonl";
    std::filesystem::create_directories(file.parent_path());
    RunRecord record;
    record.Program = "ostra-cli";
    record.Chip = "ATmega644P";
    record.Item = 12;
    record.ItemName = "Amplifier main board";
    record.Firmware = "/usr/share/ostra/demo/Firmware/amp_main_v1_23.hex";
    record.FirmwareSize = 30000;
    record.FirmwareSha256 = std::string(64, 'a');
    record.Version = "A51-V 1.23";
    record.FuseLo = "0xE2";
    record.Outcome = "ok";
    record.EepromBackup = "/home/user/.local/share/ostra/eeprom-backups/ATmega644P-1.eep.hex";
    std::ofstream out(file, std::ios::binary);
    std::string chunk;
    std::size_t written = 0;
    for (int i = 0; written < kLogBytes; ++i) {
        record.Start = "2026-12-16T05:15:43.120Z";
        record.Port = "/dev/ttyUSB" + std::to_string(i % 8);
        record.DurationMs = 20000 + i % 5000;
        chunk += FormatRunRecord(record) + "\n";
        if (chunk.size() > (1u << 20)) {
            out << chunk;
            written += chunk.size();
            chunk.clear();
        }
    }
    out << chunk;
    return file;
}

// The reader alone: the five newest records.
void NewestFiveRecords(benchmark::State& state) {
    TempFolder folder;
    const std::filesystem::path file = WriteLargeLog(folder / "state");
    for (auto _ : state) {
        RunLogReader reader(file);
        int found = 0;
        while (found < 5 && reader.Next()) {
            ++found;
        }
        benchmark::DoNotOptimize(found);
    }
    state.counters["log_MiB"] = static_cast<double>(std::filesystem::file_size(file)) / (1 << 20);
}

// The whole command as a user runs it: its time and the most memory it held.
void HistoryLastFive(benchmark::State& state) {
    TempFolder folder;
    const std::filesystem::path file = WriteLargeLog(folder / "state");
    const std::string stateHome = (folder / "state").string();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const pid_t child = fork();
        if (child == 0) {
            setenv("XDG_STATE_HOME", stateHome.c_str(), 1);
            if (freopen("/dev/null", "w", stdout) == nullptr) {
                _exit(126);
            }
            execl(OSTRA_CLI_PATH, OSTRA_CLI_PATH, "history", "--last", "5",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        wait4(child, &status, 0, &usage);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("ostra-cli history failed");
            break;
        }
        state.SetIterationTime(seconds);
        state.counters["max_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024;
    }
    state.counters["log_MiB"] = static_cast<double>(std::filesystem::file_size(file)) / (1 << 20);
}

BENCHMARK(NewestFiveRecords)->Unit(benchmark::kMicrosecond);
BENCHMARK(HistoryLastFive)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ostra::bench
