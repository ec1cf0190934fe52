// The shared database under eight stations at once, on a local throw-away server: each claims
// leases of 50 and reserves every number of them, one statement each over the Unix socket.
// Counters: leases and reservations per second for the eight together (real time), and that no
// number was taken twice.
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "database/TestCluster.h"
#include "ledger/DatabaseSchema.h"
#include "ledger/SharedLedger.h"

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

}  // namespace
}  // namespace ostra::bench
