// The production line: several boards at once through ostra-cli against ostra-sim processes
// paced at 115200 baud, compared with one board alone; a station's memory over twenty boards;
// and the in-process simulator's record of calls over many runs.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>

#include "BenchSupport.h"
#include "programming/PortsByName.h"
#include "support/ChildExec.h"
#include "support/SimProcess.h"

namespace ostra::bench {
namespace {

// ostra-cli started with its stdout on a pipe, read line by line.
class CliChild {
  public:
    CliChild(const std::vector<std::string>& args, const std::filesystem::path& home) {
        int fds[2];
        if (pipe(fds) != 0) {
            throw std::runtime_error("pipe failed");
        }
        pid_ = fork();
        if (pid_ == 0) {
            dup2(fds[1], STDOUT_FILENO);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDERR_FILENO);
            close(fds[0]);
            setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
            setenv("XDG_STATE_HOME", (home / "state").c_str(), 1);
            test::ExecInChild(OSTRA_CLI_PATH, args);
        }
        close(fds[1]);
        in_ = fdopen(fds[0], "r");
    }
    ~CliChild() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            Wait();
        }
        std::fclose(in_);
    }
    // The next line of output; false at its end.
    bool NextLine(std::string& line) {
        char buffer[4096];
        if (std::fgets(buffer, sizeof buffer, in_) == nullptr) {
            return false;
        }
        line = buffer;
        return true;
    }
    int Wait() {
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    }
    // The child's resident memory now, from /proc.
    double ResidentKiB() const {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("VmRSS:", 0) == 0) {
                return std::stod(line.substr(6));
            }
        }
        return 0;
    }

  private:
    pid_t pid_ = -1;
    std::FILE* in_ = nullptr;
};

// Seconds for one ostra-cli program run over `boards` paced simulators.
double ProgramBoards(const TempFolder& folder, const std::string& firmware, int boards,
                     std::string& problem) {
    std::vector<std::unique_ptr<test::SimProcess>> sims;
    std::vector<std::string> args = {"program", "--quiet", "--firmware", firmware};
    for (int i = 0; i < boards; ++i) {
        sims.push_back(std::make_unique<test::SimProcess>(
            std::vector<std::string>{"--chip", "ATmega644P", "--baud", "115200"}));
        args.push_back("--port");
        args.push_back(sims.back()->Path());
    }
    const auto start = std::chrono::steady_clock::now();
    CliChild cli(args, folder / "home");
    std::string line;
    while (cli.NextLine(line)) {
    }
    if (cli.Wait() != 0) {
        problem = "a run failed with " + std::to_string(boards) + " boards";
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Four boards at once against one alone: the runs share nothing but the host's time.
void FourBoardsAtOnce(benchmark::State& state) {
    TempFolder folder;
    const std::string firmware = WriteFullImage(folder / "firmware.bin", 65536, 1);
    for (auto _ : state) {
        std::string problem;
        const double one = ProgramBoards(folder, firmware, 1, problem);
        const double four = ProgramBoards(folder, firmware, 4, problem);
        if (!problem.empty()) {
            state.SkipWithError(problem.c_str());
            break;
        }
        state.SetIterationTime(four);
        state.counters["one_s"] = one;
        state.counters["four_s"] = four;
        // At most 1.15.
        state.counters["four_to_one"] = four / one;
    }
}

// Twenty boards through a station: the host's memory after the second board and after the
// last one. It must not grow with the boards.
void StationOfTwentyBoards(benchmark::State& state) {
    TempFolder folder;
    std::filesystem::create_directories(folder / "Firmware");
    WriteFullImage(folder / "Firmware" / "board.bin", 16384, 3);
    std::ofstream(folder / "ostra.INI") << "[VERSION]\nInfo_1=Bench\n\n[ITEM_1]\nNAME=Board\n"
                                           "Firmware=board.bin\nProcessor_1=ATmega644P\n";
    constexpr int kBoards = 20;
    for (auto _ : state) {
        // Half a second between boards: the station sees a board go by its signature reads,
        // so the gap need not outlast a try for a board.
        test::SimProcess sim(
            {"--chip", "ATmega644P", "--boards", std::to_string(kBoards), "--swap-gap", "500"});
        CliChild cli({"station", "--item", "1", "--catalog", (folder / "ostra.INI").string(),
                      "--port", sim.Path(), "--boards", std::to_string(kBoards)},
                     folder / "home");
        std::string line;
        int seen = 0;
        double afterSecond = 0;
        double afterLast = 0;
        int programmed = 0;
        while (cli.NextLine(line)) {
            if (line.find("  programmed  ") != std::string::npos) {
                ++programmed;
            }
            ++seen;
            if (seen == 2) {
                afterSecond = cli.ResidentKiB();
            }
            if (seen == kBoards) {
                afterLast = cli.ResidentKiB();
            }
        }
        if (cli.Wait() != 0 || programmed != kBoards) {
            state.SkipWithError("the station did not program every board");
            break;
        }
        state.counters["rss_after_2_KiB"] = afterSecond;
        state.counters["rss_after_20_KiB"] = afterLast;
        state.counters["growth_per_board_KiB"] = (afterLast - afterSecond) / (kBoards - 2);
    }
}

// Runs on the in-process simulator, one after another on the same programmer: its record of
// calls stays within its bound however many runs it serves.
void InProcessTranscript(benchmark::State& state) {
    TempFolder folder;
    const std::string firmware = WriteFullImage(folder / "firmware.bin", 65536, 1);
    PortsByName system;
    ProgrammingRun run(system, folder / "backups");
    const sim::Transcript& transcript = system.Simulators().Programmer("SIM")->Log();
    std::size_t afterFirst = 0;
    int runs = 0;
    for (auto _ : state) {
        QuietObserver observer;
        const RunReport result = run.Execute({{"SIM", firmware, "", "", "", ""}, {}}, observer);
        if (result.Outcome != RunOutcome::kSucceeded) {
            state.SkipWithError(Describe(result, observer.LastLine).c_str());
            break;
        }
        if (++runs == 1) {
            afterFirst = transcript.Events().size();
        }
    }
    state.counters["events_after_1"] = static_cast<double>(afterFirst);
    state.counters["events_after_all"] = static_cast<double>(transcript.Events().size());
    state.counters["kept_at_most"] = static_cast<double>(sim::Transcript::kKeptEvents);
}

BENCHMARK(FourBoardsAtOnce)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(StationOfTwentyBoards)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(InProcessTranscript)->Iterations(100)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ostra::bench
