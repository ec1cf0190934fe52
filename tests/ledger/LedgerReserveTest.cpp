/*
 * Checks a ledger within one process: numbers handed out in order, moved between states, kept
 * across a reopening and across older file layouts. Most tests open a ledger, fix a series with
 * UseSeries and then take numbers through Reserve, MarkWritten, Commit, Release, MarkInDoubt or
 * Settle, comparing the result through Summary, History or the state of a number. UseSeries has to
 * come before Reserve, which refuses a counter without a series. The two layout tests write an
 * older file with plain SQL, close it, and let the next opening upgrade it.
 */
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <thread>
#include <vector>

#include "ledger/LedgerFixture.h"
#include "ledger/posix/SqliteDatabase.h"
#include "ledger/posix/SqliteLedger.h"

namespace ostra::test {
namespace {

using enum ledger::SerialEvent;

TEST_F(LedgerTest, numbers_are_handed_out_in_order_and_never_again_once_void) {
    auto ledger = Open();
    // Room for exactly three numbers, so the fourth Reserve below has to be refused.
    ledger->UseSeries(Series(kFirst, kFirst + 2));
    const uint64_t first = ledger->Reserve(kCounter, Run("a"));
    // Released before the next Reserve, so a ledger that reused void numbers would hand out kFirst
    // again as the second.
    ledger->Release(kCounter, first, "a");
    const uint64_t second = ledger->Reserve(kCounter, Run("b"));
    const uint64_t third = ledger->Reserve(kCounter, Run("c"));
    EXPECT_EQ(first, kFirst);
    EXPECT_EQ(second, kFirst + 1);
    EXPECT_EQ(third, kFirst + 2);
    EXPECT_THROW(ledger->Reserve(kCounter, Run("d")), ledger::LedgerError);
    // This counter never went through UseSeries, so there is no range to take a number from.
    EXPECT_THROW(ledger->Reserve("unused", Run("e")), ledger::LedgerError);

    const ledger::SeriesSummary summary = Summary(*ledger);
    // The mark stands one past Last, and the two refused calls left no trace: 3 issued are 1 void
    // and 2 reserved.
    EXPECT_EQ(summary.Next, kFirst + 3);
    EXPECT_EQ(summary.Issued, 3u);
    EXPECT_EQ(summary.Void, 1u);
    EXPECT_EQ(summary.Reserved, 2u);
    ExpectAccountsAgree(summary);
}

TEST_F(LedgerTest, the_ledger_keeps_everything_across_a_reopening) {
    uint64_t number = 0;
    {
        auto ledger = Open();
        ledger->UseSeries(Series());
        number = ledger->Reserve(kCounter, Run("a"));
        ledger->MarkWritten(kCounter, number, "a");
        ledger->Commit(kCounter, number, "a");
        ledger->EndRun("a");
        ledger->EnterBackup({"ab12", kCounter, number, "a"});
    }
    // The first ledger object is gone by now, so whatever is found from here on was read from the
    // file.
    auto ledger = Open();
    EXPECT_EQ(StateOf(*ledger, number), kCommitted);
    EXPECT_EQ(ledger->Reserve(kCounter, Run("b")), number + 1);
    const auto history = ledger->History(kCounter, number);
    // One entry each for Reserve, MarkWritten and Commit; EndRun adds none, because the run's only
    // number was already committed.
    ASSERT_EQ(history.size(), 3u);
    EXPECT_EQ(history[0].Event, kReserved);
    EXPECT_EQ(history[0].Port, "SIM");
    EXPECT_EQ(history[2].Event, kCommitted);
    EXPECT_EQ(history[2].RunId, "a");
    ASSERT_TRUE(ledger->FindBackup("ab12"));
    EXPECT_EQ(ledger->FindBackup("ab12")->Number, number);
}

TEST_F(LedgerTest, backups_are_found_by_their_digest_only) {
    auto ledger = Open();
    ledger->UseSeries(Series());
    ledger->EnterBackup({"aa", kCounter, 1001, "run-1"});
    ledger->EnterBackup({"bb", kCounter, 1002, "run-2"});
    // Both backups share a counter and the one asked for was entered second, so a lookup that
    // ignored the digest could return the wrong one.
    const auto found = ledger->FindBackup("bb");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Counter, kCounter);
    EXPECT_EQ(found->Number, 1002u);
    EXPECT_EQ(found->RunId, "run-2");
    EXPECT_FALSE(ledger->FindBackup("cc"));
}

// A second definition for a series already in use, and whether UseSeries has to refuse it.
struct SeriesChange {
    const char* Name;
    ledger::SeriesDefinition Next;
    bool Refused;
};

TEST_F(LedgerTest, a_series_keeps_its_range_from_its_first_use) {
    // Six numbers are handed out before each change, so the highest is kFirst + 5. A Last of
    // kFirst + 4 would cut off a number already issued, while kFirst + 5 only leaves the series
    // used up. First and the store may not change at all once the series is in use.
    const SeriesChange kChanges[] = {
        {"First moved down", {kCounter, "bench-1", kFirst - 1, kLast}, true},
        {"First moved up", {kCounter, "bench-1", kFirst + 1, kLast}, true},
        {"another store", {kCounter, "bench-2", kFirst, kLast}, true},
        {"Last below the mark", {kCounter, "bench-1", kFirst, kFirst + 4}, true},
        {"Last on the mark", {kCounter, "bench-1", kFirst, kFirst + 5}, false},
        {"Last raised", {kCounter, "bench-1", kFirst, kLast + 100}, false},
    };
    for (const SeriesChange& change : kChanges) {
        SCOPED_TRACE(change.Name);
        // A new folder for each case, so that no change is tried on a series an earlier case has
        // already altered.
        TempDir dir;
        auto ledger = ledger::OpenMachineLedger(dir / "ledger.sqlite");
        ledger->UseSeries(Series());
        for (int i = 0; i < 6; ++i) {
            // The same run id takes all six: a run may hold more than one number at a time.
            ledger->Reserve(kCounter, Run("r"));
        }
        if (change.Refused) {
            EXPECT_THROW(ledger->UseSeries(change.Next), ledger::LedgerError);
            // A refused definition must leave the stored range as it was, not half applied.
            EXPECT_EQ(Summary(*ledger).Series.Last, kLast);
        } else {
            ledger->UseSeries(change.Next);
            EXPECT_EQ(Summary(*ledger).Series.Last, change.Next.Last);
        }
        EXPECT_EQ(Summary(*ledger).Series.First, kFirst);
    }
}

TEST_F(LedgerTest, only_a_number_in_doubt_is_settled_and_only_with_a_reason) {
    auto ledger = Open();
    ledger->UseSeries(Series());
    const uint64_t doubtful = ledger->Reserve(kCounter, Run("a"));
    const uint64_t lost = ledger->Reserve(kCounter, Run("a"));
    const uint64_t done = ledger->Reserve(kCounter, Run("a"));
    ledger->MarkInDoubt(kCounter, doubtful, "a");
    ledger->MarkInDoubt(kCounter, lost, "a");
    ledger->MarkWritten(kCounter, done, "a");
    ledger->Commit(kCounter, done, "a");

    // This number is in doubt and could be settled, so the empty reason alone causes the refusal.
    EXPECT_THROW(ledger->Settle(kCounter, doubtful, ledger::Settlement::kVoid, ""),
                 ledger::LedgerError);
    // Here the reason is given but the number is already committed, so its state alone causes the
    // refusal.
    EXPECT_THROW(ledger->Settle(kCounter, done, ledger::Settlement::kVoid, "why"),
                 ledger::LedgerError);
    ledger->Settle(kCounter, doubtful, ledger::Settlement::kCommitted, "on board 7");
    ledger->Settle(kCounter, lost, ledger::Settlement::kVoid, "board scrapped");
    EXPECT_EQ(StateOf(*ledger, doubtful), kCommitted);
    EXPECT_EQ(StateOf(*ledger, lost), kVoid);
    EXPECT_EQ(ledger->History(kCounter, lost).back().Reason, "board scrapped");
    // A settlement is final: once void, the number is no longer in doubt and cannot be settled a
    // second time, not even as committed.
    EXPECT_THROW(ledger->Settle(kCounter, lost, ledger::Settlement::kCommitted, "found it"),
                 ledger::LedgerError);
    ExpectAccountsAgree(Summary(*ledger));
}

// Runs doing what runs do, in an order a fixed seed picks: the accounts agree after every step
// and no number is reserved twice.
TEST_F(LedgerTest, the_accounts_agree_after_any_sequence_of_moves) {
    auto ledger = Open();
    ledger->UseSeries(Series(kFirst, kFirst + 299));
    // The standard fixes the output of mt19937 for a seed, and the picks use plain remainders
    // instead of library distributions, so a failing sequence repeats on any platform.
    std::mt19937 random(20261218);
    std::vector<std::pair<uint64_t, std::string>> open;  // reserved or written by a live run
    std::vector<uint64_t> inDoubt;
    std::set<uint64_t> reserved;
    int runs = 0;
    for (int step = 0; step < 600; ++step) {
        // Values 0 to 2 reserve, 3 to 6 each finish one open number in their own way, and 7 works
        // on numbers in doubt or found. With nothing open a step reserves whatever was drawn,
        // since the others need a number to pick.
        const unsigned choice = random() % 8;
        try {
            if (choice < 3 || open.empty()) {
                // A new run id for each number, so that EndRun further down ends the picked
                // number's run and no other.
                const std::string run = "run-" + std::to_string(++runs);
                const uint64_t number = ledger->Reserve(kCounter, Run(run));
                EXPECT_TRUE(reserved.insert(number).second) << number << " handed out twice";
                open.emplace_back(number, run);
                continue;
            }
            const std::size_t pick = random() % open.size();
            // A copy, not a reference, so number and run do not depend on the entry in open.
            const auto [number, run] = open[pick];
            switch (choice) {
                case 3:
                    ledger->MarkWritten(kCounter, number, run);
                    ledger->Commit(kCounter, number, run);
                    break;
                case 4:
                    ledger->Release(kCounter, number, run);
                    break;
                case 5:
                    ledger->MarkInDoubt(kCounter, number, run);
                    inDoubt.push_back(number);
                    break;
                case 6:
                    ledger->MarkWritten(kCounter, number, run);
                    ledger->EndRun(run);  // ends without a word: in doubt, written
                    inDoubt.push_back(number);
                    break;
                default:
                    if (!inDoubt.empty()) {
                        // Taken off the list before it is kept or settled, because a number leaves
                        // doubt only once.
                        const uint64_t doubtful = inDoubt.back();
                        inDoubt.pop_back();
                        if (random() % 2 == 0) {
                            ledger->Keep(kCounter, doubtful, Run("reader"));
                        } else {
                            ledger->Settle(kCounter, doubtful, ledger::Settlement::kVoid, "lost");
                        }
                    }
                    // Reads a number from the top fifty of the range, kFirst + 250 to kFirst +
                    // 299. This is the only step that can bring in numbers the ledger did not hand
                    // out itself, which the final check on Found needs.
                    ledger->Keep(kCounter, kFirst + 250 + random() % 50, Run("reader"));
                    // Skips the erase below: this case did nothing to the picked number, which its
                    // run still holds.
                    continue;
            }
            // Reached only after the number has left its run's hands. The index is still right, as
            // nothing was added to or removed from open since the pick.
            open.erase(open.begin() + static_cast<std::ptrdiff_t>(pick));
        } catch (const ledger::LedgerError& error) {
            // The series used up is the only refusal this sequence meets.
            EXPECT_GE(reserved.size() + Summary(*ledger).Found, 300u) << error.what();
        }
        ExpectAccountsAgree(Summary(*ledger));
    }
    const ledger::SeriesSummary summary = Summary(*ledger);
    // Numbers that were only found do not count as issued, so this equals the count of successful
    // Reserve calls.
    EXPECT_EQ(summary.Issued, reserved.size());
    EXPECT_GT(summary.Committed, 0u);
    EXPECT_GT(summary.InDoubt + summary.Void, 0u);
    EXPECT_GT(summary.Found, 0u);
}

TEST_F(LedgerTest, threads_sharing_one_ledger_or_each_with_its_own_never_share_a_number) {
    auto shared = Open();
    shared->UseSeries(Series());
    // Sized before the threads start and not resized after, so each thread can append to its own
    // list without a lock.
    std::vector<std::vector<uint64_t>> numbers(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            // Threads 0 and 2 use the shared object, 1 and 3 open the file themselves, so calls
            // meet both inside one object and between several on the same file.
            std::unique_ptr<ledger::SerialLedger> own = t % 2 == 0 ? nullptr : Open();
            ledger::SerialLedger& ledger = own ? *own : *shared;
            for (int i = 0; i < 25; ++i) {
                const std::string run = "t" + std::to_string(t) + "-" + std::to_string(i);
                const uint64_t number = ledger.Reserve(kCounter, Run(run));
                ledger.MarkWritten(kCounter, number, run);
                ledger.Commit(kCounter, number, run);
                ledger.EndRun(run);
                numbers[t].push_back(number);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    std::set<uint64_t> all;
    for (const auto& list : numbers) {
        all.insert(list.begin(), list.end());
    }
    // Four threads of 25 numbers each; a number given out twice would make the set smaller than
    // 100.
    EXPECT_EQ(all.size(), 100u);
    const ledger::SeriesSummary summary = Summary(*shared);
    EXPECT_EQ(summary.Committed, 100u);
    EXPECT_EQ(summary.Issued, 100u);
}

TEST_F(LedgerTest, a_file_that_is_no_ledger_is_refused) {
    // Plain text without an SQLite header; the failure has to reach the caller as a LedgerError.
    WriteFileText(File(), "name,number\nboard,1\n");
    EXPECT_THROW(Open(), ledger::LedgerError);
}

TEST_F(LedgerTest, a_ledger_of_the_first_layout_is_brought_up_to_date_and_keeps_its_events) {
    {
        // The first layout's tables, as a ledger made before leases holds them.
        WriteFileText(File(), "");
        // Lives only in this block, so the old file is closed before the ledger opens and upgrades
        // it.
        ledger::SqliteDatabase old(File(), 1000);
        // The series row has kFirst as its high_water and the events table holds one committed
        // event for that number. After the upgrade the state must come from that event and the
        // next number, kFirst + 1, from the mark. user_version is what marks the file as the first
        // layout.
        old.Execute(
            "CREATE TABLE series (counter TEXT PRIMARY KEY, store TEXT NOT NULL, first INTEGER "
            "NOT NULL, last INTEGER NOT NULL, high_water INTEGER);"
            "CREATE TABLE events (id INTEGER PRIMARY KEY AUTOINCREMENT, counter TEXT NOT NULL, "
            "number INTEGER NOT NULL, event TEXT NOT NULL, run_id TEXT NOT NULL, port TEXT NOT "
            "NULL, machine TEXT NOT NULL, time TEXT NOT NULL, written INTEGER NOT NULL DEFAULT 0, "
            "reason TEXT NOT NULL DEFAULT '');"
            "CREATE TABLE backups (sha256 TEXT PRIMARY KEY, counter TEXT NOT NULL, number INTEGER "
            "NOT NULL, run_id TEXT NOT NULL);"
            "INSERT INTO series VALUES ('" +
            std::string(kCounter) + "', '" + Series().Store + "', " + std::to_string(kFirst) +
            ", " + std::to_string(kFirst + 9) + ", " + std::to_string(kFirst) +
            ");"
            "INSERT INTO events (counter, number, event, run_id, port, machine, time) VALUES ('" +
            std::string(kCounter) + "', " + std::to_string(kFirst) +
            ", 'committed', 'a', 'P1', 'pc', '2026-01-01T00:00:00.000Z');"
            "PRAGMA user_version=1;");
    }
    auto ledger = Open();
    // The same range and store as in the row above; another First or store would be refused.
    ledger->UseSeries(Series(kFirst, kFirst + 9));
    EXPECT_EQ(ledger->Status(kCounter, kFirst)->State, kCommitted);
    EXPECT_EQ(ledger->Reserve(kCounter, Run("b")), kFirst + 1);
    ledger::SqliteDatabase reopened(File(), 1000);
    ledger::SqliteStatement version(reopened, "PRAGMA user_version");
    ASSERT_TRUE(version.Step());
    // Starting from 1, the upgrade has to pass through the second layout's change as well to
    // arrive at 3.
    EXPECT_EQ(version.Int(0), 3);
    ledger::SqliteStatement outbox(reopened, "SELECT count(*) FROM outbox");
    ASSERT_TRUE(outbox.Step());
    EXPECT_EQ(outbox.Int(0), 0);  // a series of this machine sends nothing anywhere
}

TEST_F(LedgerTest, a_ledger_of_the_second_layout_keeps_its_outbox_and_hands_leases_back) {
    // Unlike the series of the other tests, this one's store is the database, so its moves are
    // queued in the outbox and its numbers come out of leases.
    const ledger::SeriesDefinition shared{kCounter, "database", kFirst, kLast};
    WriteFileText(File(), "");
    std::vector<ledger::OutboxItem> waiting;
    {
        ledger::SqliteLedger station(File(), "bench-1");
        station.UseSeries(shared);
        // Lease 7 covers fifty numbers, kFirst to kFirst + 49, and Reserve takes the first of
        // them.
        station.AddLease({7, kCounter, kFirst, kFirst + 49, "2999-01-01T00:00:00Z"});
        const uint64_t number = station.Reserve(kCounter, Run("a"));
        station.MarkWritten(kCounter, number, "a");
        station.Commit(kCounter, number, "a");
        station.EndRun("a");
        station.QueueRun({"a", "pc", "SIM", "", R"({"run_id":"a"})"});
        // Read before the station closes, to compare with what the upgraded file holds.
        waiting = station.Outbox();
    }
    // Three moves of the one number, reserved, written and committed, and the queued run record.
    ASSERT_EQ(waiting.size(), 4u);
    {
        // The outbox as the second layout made it, before leases went into it.
        ledger::SqliteDatabase old(File(), 1000);
        // Rebuilds the table because SQLite cannot change a CHECK in place; this one does not
        // admit a lease entry. Copying seq and uid keeps each item's place and identity, and
        // setting user_version to 2 makes the next opening upgrade the file again.
        old.Execute(
            "BEGIN; CREATE TABLE outbox_2 (seq INTEGER PRIMARY KEY AUTOINCREMENT, uid TEXT NOT "
            "NULL UNIQUE, kind TEXT NOT NULL CHECK (kind IN ('event', 'found', 'run')), counter "
            "TEXT NOT NULL DEFAULT '', number INTEGER NOT NULL DEFAULT 0, event TEXT NOT NULL "
            "DEFAULT '', run_id TEXT NOT NULL DEFAULT '', port TEXT NOT NULL DEFAULT '', written "
            "INTEGER NOT NULL DEFAULT 0, station TEXT NOT NULL DEFAULT '', adapter TEXT NOT NULL "
            "DEFAULT '', record TEXT NOT NULL DEFAULT '', refused TEXT NOT NULL DEFAULT '');"
            "INSERT INTO outbox_2 SELECT seq, uid, kind, counter, number, event, run_id, port, "
            "written, station, adapter, record, refused FROM outbox;"
            "DROP TABLE outbox; ALTER TABLE outbox_2 RENAME TO outbox;"
            "PRAGMA user_version=2; COMMIT;");
    }
    // This opening performs the upgrade; the loop below shows that the waiting items came through
    // it with the same order, ids and kinds.
    ledger::SqliteLedger station(File(), "bench-1");
    const std::vector<ledger::OutboxItem> kept = station.Outbox();
    ASSERT_EQ(kept.size(), waiting.size());
    for (std::size_t i = 0; i < kept.size(); ++i) {
        EXPECT_EQ(kept[i].Seq, waiting[i].Seq);
        EXPECT_EQ(kept[i].Event.EventId, waiting[i].Event.EventId);
        EXPECT_EQ(kept[i].What, waiting[i].What);
    }
    // Handed back behind them, with the first number it never gave; it gives none from then on.
    EXPECT_EQ(station.ReturnLeases(kCounter), 1u);
    const std::vector<ledger::OutboxItem> after = station.Outbox();
    ASSERT_EQ(after.size(), 5u);
    EXPECT_EQ(after.back().What, ledger::OutboxItem::Kind::kLease);
    EXPECT_EQ(after.back().LeaseId, 7);
    // The lease began at kFirst and that number was used, so the unused part starts one later.
    EXPECT_EQ(after.back().Event.Number, kFirst + 1);
    // A higher Seq places the return after the events of the number that was taken from the lease.
    EXPECT_GT(after.back().Seq, kept.back().Seq);
    EXPECT_TRUE(station.LiveLeases(kCounter).empty());
    // A type of its own, which tells a station without a lease from other refusals.
    EXPECT_THROW(station.Reserve(kCounter, Run("b")), ledger::NoLeasedNumber);
    EXPECT_EQ(station.ReturnLeases(kCounter), 0u);  // nothing handed back twice
}

TEST_F(LedgerTest, a_missing_folder_is_refused_with_its_name) {
    try {
        ledger::OpenMachineLedger(dir_ / "missing" / "ledger.sqlite");
        // FAIL returns from the test instead of throwing, so an opening that succeeds cannot end
        // up in the handler below.
        FAIL() << "opened";
    } catch (const ledger::LedgerError& error) {
        // The ledger does not create the folder, and the message has to name it so that an
        // operator can see which path is wrong.
        EXPECT_NE(std::string(error.what()).find("missing"), std::string::npos) << error.what();
    }
}

TEST(DefaultLedgerFileTest, the_environment_names_another_file) {
    ::setenv("OSTRA_LEDGER", "/tmp/elsewhere.sqlite", 1);
    // Only the path is computed here; no file is opened. The second check expects the variable to
    // be looked up on each call, not remembered from this one.
    EXPECT_EQ(ledger::DefaultLedgerFile(), "/tmp/elsewhere.sqlite");
    ::unsetenv("OSTRA_LEDGER");
    EXPECT_EQ(ledger::DefaultLedgerFile(), "/var/lib/ostra/ledger.sqlite");
}

}  // namespace
}  // namespace ostra::test
