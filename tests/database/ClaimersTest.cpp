#include <gtest/gtest.h>

#include <set>

#include <thread>
#include "database/DatabaseFixture.h"

namespace ostra::test {
namespace {

using ClaimersTest = DatabaseTest;

TEST_F(ClaimersTest, eight_claimers_at_once_take_a_thousand_numbers_each_and_none_twice) {
    constexpr int kClaimers = 8;
    constexpr int kEach = 1000;
    std::vector<std::thread> threads;
    std::vector<ProcessResult> results(kClaimers);
    for (int i = 0; i < kClaimers; ++i) {
        // Half the claimers log in as one station, half as another: leases of one login are
        // shared by its processes, which must not reserve a number twice either.
        const std::string login = i % 2 ? "station_a" : "station_b";
        threads.emplace_back([&, i, login] {
            results[i] = RunProcess({OSTRA_CLAIMER_PATH, Uri(login), "S", std::to_string(kEach),
                                     login + "-" + std::to_string(i)});
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    std::set<std::string> numbers;
    for (const ProcessResult& result : results) {
        ASSERT_EQ(result.ExitCode, 0) << result.Err;
        const std::vector<std::string> lines = OutputLines(result.Out);
        EXPECT_EQ(lines.size(), static_cast<size_t>(kEach));
        for (const std::string& line : lines) {
            EXPECT_TRUE(numbers.insert(line).second) << "serial " << line << " taken twice";
        }
    }
    EXPECT_EQ(numbers.size(), static_cast<size_t>(kClaimers * kEach));
    // The invariant: handed out (first to the mark) = reserved + leased, none found.
    const std::string mark = Ask("SELECT mark FROM ostra.series WHERE counter = 'S'");
    const std::string reserved = Ask("SELECT count(*) FROM ostra.numbers WHERE state = 'reserved'");
    EXPECT_EQ(reserved, std::to_string(kClaimers * kEach));
    const std::string leased =
        Ask("SELECT count(*) FROM ostra.leases l, generate_series(lower(l.numbers), "
            "upper(l.numbers) - 1) n WHERE ostra.state_of('S', n) = 'leased'");
    EXPECT_EQ(std::stoll(mark) - 1000 + 1, std::stoll(reserved) + std::stoll(leased));
    EXPECT_EQ(Ask("SELECT count(*) FROM (SELECT number FROM ostra.events GROUP BY number "
                  "HAVING count(*) > 1) twice"),
              "0");
}

}  // namespace
}  // namespace ostra::test
