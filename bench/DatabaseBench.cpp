// The shared database on a local throw-away server. Eight stations at once: each claims leases
// of 50 and reserves every number of them, one statement each over the Unix socket; counters:
// leases and reservations per second for the eight together (real time), and that no number
// was taken twice. And what the database adds to one board's run: the same run of a blank board
// on the in-process simulator, its series kept in the machine's ledger or in the database, and
// the ledger's calls of a run alone (reserve, written, commit, record); counters: medians and
// 90th percentiles in milliseconds of real time.
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "catalog/SerialLayout.h"
#include "database/TestCluster.h"
#include "ledger/DatabaseSchema.h"
#include "ledger/LeasedLedgers.h"
#include "ledger/SharedLedger.h"
#include "platform/HostName.h"
#include "programming/PortsByName.h"
#include "programming/ProgrammingRun.h"
#include "programming/RunJournal.h"
#include "programming/RunLedgers.h"

namespace ostra::bench {
namespace {

constexpr int kClaimers = 8;
constexpr int kNumbersEach = 500;

void EightClaimersAtOnce(benchmark::State& state) {
    test::TestCluster cluster;
    std::vector<std::vector<uint64_t>> taken(kClaimers);
    int64_t leases = 0;
    double seconds = 0;
    for (auto _ : state) {
        const std::string database = cluster.NewDatabase();
        const std::string uri = cluster.SocketUri(database, "postgres");
        {
            ledger::PgConnection owner(uri);
            ledger::CreateRoles(owner, ledger::FindMissingRoles(owner));
            ledger::MigrateSchema(owner);
            ledger::SharedLedger(uri, "setup").UseSeries({"S", "database", 1, 100'000'000});
        }
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::thread> claimers;
        std::vector<int64_t> leasesOf(kClaimers);
        for (int i = 0; i < kClaimers; ++i) {
            claimers.emplace_back([&, i] {
                ledger::SharedLedger station(uri, "station-" + std::to_string(i));
                while (taken[i].size() < kNumbersEach) {
                    const ledger::Lease lease = station.ClaimLease("S");
                    ++leasesOf[i];
                    for (uint64_t n = lease.First; n <= lease.Last; ++n) {
                        const std::string run = station.Station() + "-" + std::to_string(n);
                        taken[i].push_back(station.Reserve("S", {run, "P", "bench"}, run));
                    }
                }
            });
        }
        for (std::thread& claimer : claimers) {
            claimer.join();
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        for (int64_t n : leasesOf) {
            leases += n;
        }
    }
    std::set<uint64_t> distinct;
    size_t reservations = 0;
    for (const std::vector<uint64_t>& numbers : taken) {
        reservations += numbers.size();
        distinct.insert(numbers.begin(), numbers.end());
    }
    state.counters["leases_per_s"] = static_cast<double>(leases) / seconds;
    state.counters["reservations_per_s"] = static_cast<double>(reservations) / seconds;
    state.counters["taken_twice"] = static_cast<double>(reservations - distinct.size());
}
// One claimer thread per station: all eight log in as the server's superuser, whose leases
// they then share, as processes of one station would.
BENCHMARK(EightClaimersAtOnce)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A new database of the cluster with Ostra's schema; its URI for the server's superuser.
std::string NewOstraDatabase(test::TestCluster& cluster) {
    const std::string uri = cluster.SocketUri(cluster.NewDatabase(), "postgres");
    ledger::PgConnection owner(uri);
    ledger::CreateRoles(owner, ledger::FindMissingRoles(owner));
    ledger::MigrateSchema(owner);
    return uri;
}

// The series of a board's run and the ledgers a program opens for it: state.range(0) 0 keeps
// it in the machine's ledger (on a machine without a database setting), 1 in the database.
struct BoardSeries {
    explicit BoardSeries(bool inDatabase) {
        layout.Counter = "bench";
        layout.Store = inDatabase ? catalog::kDatabaseStore : ThisHostName();
        layout.Address = 0x10;
        layout.Format = catalog::SerialFormat::kBinary;
        layout.Size = 4;
        layout.First = 1;
        layout.Last = 100'000'000;
        LedgerSetup setup;
        setup.LedgerFile = folder / "ledger.sqlite";
        setup.Station = "bench-station";
        if (inDatabase) {
            cluster = std::make_unique<test::TestCluster>();
            setup.FindDatabase = [uri = NewOstraDatabase(*cluster)] { return uri; };
        }
        ledgers = std::make_unique<RunLedgers>(std::move(setup));
        ledger = &ledgers->ForSeries(layout);
        station = ledgers->SharedSeriesLedger();
    }

    TempFolder folder;
    catalog::SerialLayout layout;
    std::unique_ptr<test::TestCluster> cluster;
    std::unique_ptr<RunLedgers> ledgers;
    ledger::SerialLedger* ledger = nullptr;
    ledger::StationLedger* station = nullptr;  // a series in the database
};

// A blank board's whole run on the in-process simulator (its wire on virtual time, so that
// what is left is the host's work and the ledger's), with the stores a program adds: the serial
// numbers, the run log and, for a database series, the record for the database.
void BoardRun(benchmark::State& state) {
    BoardSeries series(state.range(0) != 0);
    const std::string firmware = WriteFullImage(series.folder / "firmware.bin", 4096, 1);
    const std::string port = "SIM:ATmega644P";
    PortsByName system;
    system.Simulators().Clock(port).Baud = 115200;
    std::vector<uint8_t>& eeprom = system.Simulators().Programmer(port)->Target().Eeprom();
    RunJournal journal(series.folder / "runs.jsonl");
    RunRequest request{{port, firmware, "", "0xD9", "", ""}, {"ostra-cli", 1, "Board", ""}};
    request.Origin.Serial = series.layout;
    std::vector<double> boardMs;
    for (auto _ : state) {
        std::fill(eeprom.begin(), eeprom.end(), uint8_t{0xFF});  // a new, blank board
        ProgrammingRun run(system, series.folder / "backups");
        QuietObserver observer;
        const auto start = std::chrono::steady_clock::now();
        const RunReport result = series.ledgers->Execute(run, journal, request, observer);
        boardMs.push_back(Milliseconds(std::chrono::steady_clock::now() - start));
        if (result.Outcome != RunOutcome::kSucceeded || result.Serial.empty()) {
            state.SkipWithError(Describe(result, observer.LastLine).c_str());
            break;
        }
    }
    CountTimes(state, "board_", boardMs);
}
BENCHMARK(BoardRun)
    ->ArgName("database")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(200)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The ledger's calls of one board's run alone, each timed: what a run waits for at each step.
void LedgerCalls(benchmark::State& state) {
    BoardSeries series(state.range(0) != 0);
    series.ledger->UseSeries(
        {series.layout.Counter, series.layout.Store, series.layout.First, series.layout.Last});
    const std::string& counter = series.layout.Counter;
    std::vector<double> reserveMs, writtenMs, commitMs, recordMs;
    const auto timed = [](std::vector<double>& into, const std::function<void()>& call) {
        const auto start = std::chrono::steady_clock::now();
        call();
        into.push_back(Milliseconds(std::chrono::steady_clock::now() - start));
    };
    int64_t board = 0;
    for (auto _ : state) {
        const std::string runId = "run-" + std::to_string(board++);
        uint64_t number = 0;
        timed(reserveMs, [&] {
            number = series.ledger->Reserve(counter, {runId, "SIM", "bench"});
        });
        timed(writtenMs, [&] { series.ledger->MarkWritten(counter, number, runId); });
        timed(commitMs, [&] { series.ledger->Commit(counter, number, runId); });
        series.ledger->EndRun(runId);
        if (series.station) {
            timed(recordMs, [&] {
                series.station->WriteRun(
                    {runId, "", "SIM", "", R"({"run_id":")" + runId + R"(","outcome":"ok"})"});
            });
        }
    }
    CountTimes(state, "reserve_", reserveMs);
    CountTimes(state, "written_", writtenMs);
    CountTimes(state, "commit_", commitMs);
    CountTimes(state, "record_", recordMs);
}
BENCHMARK(LedgerCalls)
    ->ArgName("database")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(300)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ostra::bench
