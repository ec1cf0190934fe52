/*
 * Tests a station's ledger, which keeps a SQLite file of its own in front of the shared database.
 * While the database answers, a station's words reach it during the calls themselves; when it does
 * not, they wait in the file until Sync sends them. Stations connect directly or through a
 * SocketProxy that a test cuts and opens again, whereas Ask, Station and Cluster go past the proxy
 * and still see the database during a cut. A station opened with offline set goes on reserving
 * from the lease it holds, and one without it needs the database for each new number.
 */
#include <gtest/gtest.h>

#include <set>

#include "database/DatabaseFixture.h"
#include "database/SocketProxy.h"
#include "ledger/LeasedLedgers.h"
#include "ledger/posix/SqliteDatabase.h"

namespace ostra::test {
namespace {

using ledger::SerialEvent;

// Stations on machine ledgers of their own in front of one database, each with its own login.
class LeasedLedgerTest : public DatabaseTest {
  protected:
    // Each login gets its own SQLite file and the station name login-pc, which is the name the run
    // records and summaries show. An empty address means a direct connection; pass ProxyUri to be
    // able to cut it.
    std::unique_ptr<ledger::StationLedger> Open(const std::string& user, bool offline = false,
                                                const std::string& uri = "") {
        auto station = ledger::OpenStationLedger(
            folder_ / (user + ".sqlite"), uri.empty() ? Uri(user) : uri, user + "-pc", offline);
        station->UseSeries(kSeries);
        return station;
    }
    // Made on first use, so tests with direct connections start no proxy. All stations of a test
    // share this one, so a cut takes the database from all of them at once.
    SocketProxy& Proxy() {
        if (!proxy_) {
            proxy_ = std::make_unique<SocketProxy>(Cluster().Folder(), Cluster().Port());
        }
        return *proxy_;
    }
    std::string ProxyUri(const std::string& user) { return Proxy().Uri(database_, user); }

    // One board programmed from blank to committed, and its record sent.
    static uint64_t Board(ledger::StationLedger& station, const std::string& runId) {
        const ledger::RunIdentity run{runId, "P1", "pc"};
        const uint64_t number = station.Reserve("S", run);
        // Written has to come before committed, since the database refuses to commit a number that
        // is only reserved.
        station.MarkWritten("S", number, runId);
        station.Commit("S", number, runId);
        station.EndRun(runId);
        // The station is left empty here, and the database still shows login-pc, so the ledger
        // fills it in. The run id goes into the JSON as it is and must need no escaping.
        station.WriteRun({runId, "", "P1", "",
                          R"({"run_id":")" + runId + R"(","outcome":"success","serial":")" +
                              std::to_string(number) + R"("})"});
        return number;
    }
    std::string State(uint64_t number) const {
        // For a number the database knows nothing of, state_of gives null, which becomes none. A
        // number in a live lease that no event names yet is given as leased.
        return Ask("SELECT coalesce(ostra.state_of('S', $1), 'none')", {std::to_string(number)});
    }

    ledger::SeriesSummary Summary(ledger::StationLedger& station) {
        const std::vector<ledger::SeriesSummary> summaries = station.Summaries();
        EXPECT_EQ(summaries.size(), 1u);
        // EXPECT does not stop the test, so a missing summary gives an empty one here instead of
        // an access past the end.
        return summaries.empty() ? ledger::SeriesSummary{} : summaries[0];
    }
    // Every number handed out is in exactly one of these six states, so the sum must give Issued.
    // Call it after steps that move numbers between states, to catch one lost or counted twice.
    static void ExpectAccountsAgree(const ledger::SeriesSummary& s) {
        EXPECT_EQ(s.Issued, s.Leased + s.Reserved + s.Written + s.Committed + s.InDoubt + s.Void)
            << "issued " << s.Issued << ", leased " << s.Leased << ", reserved " << s.Reserved
            << ", written " << s.Written << ", committed " << s.Committed << ", in_doubt "
            << s.InDoubt << ", void " << s.Void;
    }

    const ledger::SeriesDefinition kSeries{"S", "database", 1000, 99999};
    TempDir folder_;
    std::unique_ptr<SocketProxy> proxy_;
};

TEST_F(LeasedLedgerTest, two_stations_program_five_boards_each_with_ten_distinct_numbers) {
    auto a = Open("station_a");
    auto b = Open("station_b");
    std::set<uint64_t> numbers;
    for (int board = 0; board < 5; ++board) {
        // The two stations take turns, so their leases are both live and in use at the same time.
        numbers.insert(Board(*a, "a" + std::to_string(board)));
        numbers.insert(Board(*b, "b" + std::to_string(board)));
    }
    EXPECT_EQ(numbers.size(), 10u);
    EXPECT_EQ(Ask("SELECT count(DISTINCT number) FROM ostra.numbers WHERE state = 'committed'"),
              "10");
    EXPECT_EQ(Ask("SELECT count(*) FROM ostra.runs"), "10");
    EXPECT_EQ(Ask("SELECT count(DISTINCT serial) FROM ostra.runs"), "10");
    EXPECT_EQ(Ask("SELECT string_agg(DISTINCT station, ',') FROM ostra.runs"),
              "station_a-pc,station_b-pc");
    // Each station from its own lease: a's five lie in 1000…1049, b's in 1050…1099.
    EXPECT_EQ(*numbers.begin(), 1000u);
    // The fifth number of b's lease: 1050 + 4.
    EXPECT_EQ(*numbers.rbegin(), 1054u);
}

TEST_F(LeasedLedgerTest, serials_count_the_leased_numbers_and_each_stations_lease) {
    auto a = Open("station_a");
    auto b = Open("station_b");
    Board(*a, "a0");
    Board(*a, "a1");
    Board(*b, "b0");
    // Asked of a alone, and yet the figures include b's board and lease, so they are the shared
    // database's and not those of a's own file.
    const std::vector<ledger::SeriesSummary> summaries = a->Summaries();
    ASSERT_EQ(summaries.size(), 1u);
    const ledger::SeriesSummary& s = summaries[0];
    EXPECT_EQ(s.Committed, 3u);
    // Two leases of 50 make 100 numbers, of which three are committed.
    EXPECT_EQ(s.Leased, 97u);
    EXPECT_EQ(s.Issued, 100u);  // the mark: every leased number counts as handed out
    EXPECT_EQ(s.Issued, s.Leased + s.Reserved + s.Written + s.Committed + s.InDoubt + s.Void);
    EXPECT_EQ(s.Next, 1100u);
    ASSERT_EQ(s.Stations.size(), 2u);
    EXPECT_EQ(s.Stations[0].Station, "station_a-pc");
    EXPECT_EQ(s.Stations[0].First, 1000u);
    EXPECT_EQ(s.Stations[0].Last, 1049u);
    // The next number within a's own lease, after its boards 1000 and 1001, while the series' Next
    // above is where the next lease would start.
    EXPECT_EQ(s.Stations[0].Next, 1002u);
    EXPECT_EQ(s.Stations[1].Next, 1051u);
}

TEST_F(LeasedLedgerTest, a_database_that_stops_answering_stops_new_boards_and_loses_nothing) {
    auto a = Open("station_a", false, ProxyUri("station_a"));
    auto b = Open("station_b", false, ProxyUri("station_b"));
    std::set<uint64_t> numbers = {Board(*a, "a0"), Board(*b, "b0")};
    // The board under way when the database went: it finishes, its words wait.
    const uint64_t onTheWay = a->Reserve("S", {"a1", "P1", "pc"});
    Proxy().Cut();
    a->MarkWritten("S", onTheWay, "a1");
    a->Commit("S", onTheWay, "a1");
    a->EndRun("a1");
    numbers.insert(onTheWay);
    // No new board without the database's word on its number: the number is void.
    EXPECT_THROW(a->Reserve("S", {"a2", "P1", "pc"}), ledger::LedgerError);
    // b loses a number in the same way, 1051, which is the second of the two void numbers counted
    // at the end.
    EXPECT_THROW(b->Reserve("S", {"b1", "P1", "pc"}), ledger::LedgerError);
    EXPECT_FALSE(a->Sync().Answered);
    // Read past the proxy: the written and committed words are still waiting in a's file.
    EXPECT_EQ(State(onTheWay), "reserved");

    Proxy().Open();
    const ledger::SyncResult sent = a->Sync();
    EXPECT_TRUE(sent.Answered);
    EXPECT_EQ(sent.Refused, 0u);
    EXPECT_EQ(b->Sync().Refused, 0u);
    EXPECT_EQ(State(onTheWay), "committed");
    EXPECT_EQ(State(onTheWay + 1), "void");  // a2's, never on a board
    numbers.insert(Board(*a, "a3"));
    numbers.insert(Board(*b, "b2"));
    // Three boards of a, a0, a1 and a3, and two of b, b0 and b2.
    EXPECT_EQ(numbers.size(), 5u);
    EXPECT_EQ(Ask("SELECT count(*) FROM ostra.numbers WHERE state = 'committed'"), "5");
    EXPECT_EQ(Ask("SELECT count(*) FROM ostra.numbers WHERE state = 'void'"), "2");
    // One fewer than the committed numbers, because the test never calls WriteRun for a1.
    EXPECT_EQ(Ask("SELECT count(*) FROM ostra.runs"), "4");
}

TEST_F(LeasedLedgerTest, an_offline_lease_programs_from_its_own_numbers_and_syncs_later) {
    auto a = Open("station_a", true, ProxyUri("station_a"));
    // The first board needs the database, as the station holds no lease before it. Its lease then
    // covers the boards after the cut.
    const uint64_t first = Board(*a, "a0");
    Proxy().Cut();
    std::set<uint64_t> offline;
    for (int board = 1; board <= 3; ++board) {
        offline.insert(Board(*a, "a" + std::to_string(board)));
    }
    EXPECT_EQ(offline, (std::set<uint64_t>{first + 1, first + 2, first + 3}));
    // The database has not heard of the offline boards and still counts their numbers as unused in
    // a's lease.
    EXPECT_EQ(State(first + 1), "leased");
    Proxy().Open();
    const ledger::SyncResult sent = a->Sync();
    EXPECT_EQ(sent.Refused, 0u);
    // Three boards with four words each. Those of a0 went out before the cut and are not sent
    // again.
    EXPECT_EQ(sent.Sent, 12u);  // reserved, written, committed and a record for each board
    for (uint64_t number : offline) {
        EXPECT_EQ(State(number), "committed");
    }
    EXPECT_EQ(Ask("SELECT count(*) FROM ostra.runs"), "4");
    EXPECT_EQ(a->Sync().Sent, 0u);  // nothing twice
}

TEST_F(LeasedLedgerTest, an_offline_lease_never_invents_a_number_past_its_lease) {
    // Has to come before the first board, which claims the lease. That lease then holds just 1000
    // and 1001, for a0 and a1, and the third board would need a new one.
    Cluster().Run(database_, "UPDATE ostra.series SET lease_size = 2");
    auto a = Open("station_a", true, ProxyUri("station_a"));
    Board(*a, "a0");
    Proxy().Cut();
    Board(*a, "a1");
    try {
        a->Reserve("S", {"a2", "P1", "pc"});
        FAIL() << "reserved past the lease";
    } catch (const ledger::LedgerError& error) {
        EXPECT_NE(std::string(error.what()).find("no free number of series S"), std::string::npos)
            << error.what();
    }
}

TEST_F(LeasedLedgerTest, a_cut_between_reserve_and_commit_goes_in_doubt_then_settles) {
    auto a = Open("station_a", false, ProxyUri("station_a"));
    const uint64_t number = a->Reserve("S", {"a0", "P1", "pc"});
    Proxy().Cut();
    a->MarkWritten("S", number, "a0");
    a->Commit("S", number, "a0");
    a->EndRun("a0");
    // The lease runs out with no word from the station: the database puts the number in doubt.
    Cluster().Run(database_, "UPDATE ostra.leases SET expires = now() - interval '1 s'");
    // This login does not go through the proxy, so it can claim during the cut, and its claim ends
    // a's expired lease.
    Station("station_b").ClaimLease("S");
    EXPECT_EQ(State(number), "in_doubt");
    Proxy().Open();
    EXPECT_TRUE(a->Sync().Answered);
    // The waiting words still count after the lease has ended: the station that held the number
    // may clear the doubt with its own account of the board.
    EXPECT_EQ(State(number), "committed");
}

TEST_F(LeasedLedgerTest, a_found_number_is_entered_only_outside_every_live_lease) {
    auto a = Open("station_a");
    auto b = Open("station_b");
    Board(*b, "b0");  // b leases 1000…1049
    const ledger::RunIdentity run{"a0", "P1", "pc"};
    try {
        // The number lies in b's lease and b has not reserved it, so a cannot have read it from a
        // properly numbered board.
        a->Keep("S", 1010, run);
        FAIL() << "found inside b's lease";
    } catch (const ledger::LedgerError& error) {
        EXPECT_STREQ(error.what(),
                     "serial 1010 lies in series S's range but was never handed out: it may be "
                     "leased to another station");
    }
    EXPECT_EQ(a->Keep("S", 5000, run), SerialEvent::kFound);
    EXPECT_EQ(State(5000), "found");
    // A number already committed is confirmed rather than entered as found, even when another
    // station programmed it, and its state does not change.
    EXPECT_EQ(a->Keep("S", 1000, run), SerialEvent::kKept);  // b's committed board, read at a
    EXPECT_EQ(State(1000), "committed");
    a->EndRun("a0");
}

TEST_F(LeasedLedgerTest, a_found_number_waits_for_the_database) {
    auto a = Open("station_a", true, ProxyUri("station_a"));
    Proxy().Cut();
    // The offline setting covers numbers of the station's own lease. 5000 is outside any lease it
    // holds, and it needs the database to rule out another station's.
    EXPECT_THROW(a->Keep("S", 5000, {"a0", "P1", "pc"}), ledger::LedgerError);
    Proxy().Open();
    EXPECT_EQ(State(5000), "none");
}

TEST_F(LeasedLedgerTest, a_lease_handed_back_offline_follows_every_word_on_its_numbers) {
    auto a = Open("station_a", true, ProxyUri("station_a"));
    const uint64_t first = Board(*a, "a0");
    Proxy().Cut();
    const uint64_t offline = Board(*a, "a1");
    const ledger::SyncResult unanswered = a->ReturnLeases("S");
    EXPECT_FALSE(unanswered.Answered);
    EXPECT_EQ(State(first + 2), "leased");  // the return waits with the board's words
    // The lease is closed on the station's side at once, though the database has not heard of it.
    // Otherwise a board could take a number that the waiting return is about to void.
    EXPECT_THROW(a->Reserve("S", {"a2", "P1", "pc"}), ledger::LedgerError);

    Proxy().Open();
    const ledger::SyncResult sent = a->Sync();
    EXPECT_EQ(sent.Refused, 0u);
    // Four words for the offline board and one for the return, which must go last.
    EXPECT_EQ(sent.Sent, 5u);  // reserved, written, committed, the record, the return
    // Had the return gone first, the offline board's number would be void, its words refused.
    EXPECT_EQ(State(offline), "committed");
    // 1000 and 1001 are on boards, so the return voids 1002 to 1049, which makes 48.
    EXPECT_EQ(Ask("SELECT count(*) || ' ' || min(number) FROM ostra.events WHERE event = 'void'"),
              "48 " + std::to_string(first + 2));
    const ledger::SeriesSummary summary = Summary(*a);
    ExpectAccountsAgree(summary);
    EXPECT_EQ(summary.Leased, 0u);
    EXPECT_TRUE(summary.Stations.empty());
    // The next board comes from a new lease, after the returned one.
    EXPECT_EQ(Board(*a, "a3"), first + 50);
}

TEST_F(LeasedLedgerTest, a_lease_past_its_time_goes_back_at_the_next_sync_and_voids_its_doubt) {
    auto a = Open("station_a");
    const uint64_t number = Board(*a, "a0");
    // Eight hours later on both sides: the database ends the lease when another station claims,
    // and its unused numbers are in doubt, no word having come from the station.
    Cluster().Run(database_, "UPDATE ostra.leases SET expires = now() - interval '1 s'");
    {
        ledger::SqliteDatabase local(folder_ / "station_a.sqlite", 1000);
        // The station keeps its own copy of the expiry, so it has to be moved back as well. The
        // block closes this second connection before the station uses the file again.
        local.Execute("UPDATE leases SET expires = '2000-01-01T00:00:00Z'");
    }
    Station("station_b").ClaimLease("S");
    EXPECT_EQ(Ask("SELECT count(*) FROM ostra.numbers WHERE state = 'in_doubt'"), "49");

    const ledger::SyncResult sent = a->Sync();
    // Just the return of the lease: the words on a0's board went out while it was programmed.
    EXPECT_EQ(sent.Sent, 1u);
    EXPECT_EQ(State(number), "committed");
    EXPECT_EQ(Ask("SELECT count(*) FROM ostra.numbers WHERE state = 'in_doubt'"), "0");
    // The station knows it reserved nothing after 1000, so its return turns the 49 doubtful
    // numbers, 1001 to 1049, into void ones.
    EXPECT_EQ(Ask("SELECT count(*) FROM ostra.numbers WHERE state = 'void'"), "49");
    ExpectAccountsAgree(Summary(*a));
    // The return is sent once; a lease already handed back gives the next Sync nothing to do.
    EXPECT_EQ(a->Sync().Sent, 0u);
}

}  // namespace
}  // namespace ostra::test
