#include "ledger/posix/LedgerSchema.h"

#include <string>

#include "ledger/SerialLedger.h"
#include "platform/Utf8Path.h"

namespace ostra::ledger {

namespace {

constexpr int kSchemaVersion = 3;

// events is the ledger itself and only ever grows: the triggers refuse any change to a row.
// series.high_water is the highest number ever reserved (none yet: NULL).
constexpr const char* kCreateTables = R"(
CREATE TABLE series (
    counter    TEXT PRIMARY KEY,
    store      TEXT NOT NULL,
    first      INTEGER NOT NULL,
    last       INTEGER NOT NULL,
    high_water INTEGER
);
CREATE TABLE events (
    id      INTEGER PRIMARY KEY AUTOINCREMENT,
    counter TEXT NOT NULL REFERENCES series(counter),
    number  INTEGER NOT NULL,
    event   TEXT NOT NULL CHECK (event IN
              ('reserved', 'written', 'committed', 'void', 'in_doubt', 'kept', 'found')),
    run_id  TEXT NOT NULL,
    port    TEXT NOT NULL,
    machine TEXT NOT NULL,
    time    TEXT NOT NULL,
    written INTEGER NOT NULL DEFAULT 0,
    reason  TEXT NOT NULL DEFAULT ''
);
CREATE INDEX events_by_number ON events(counter, number, id);
CREATE INDEX events_by_run ON events(run_id);
CREATE TRIGGER events_never_change BEFORE UPDATE ON events
    BEGIN SELECT RAISE(ABORT, 'the ledger''s events never change'); END;
CREATE TRIGGER events_never_go BEFORE DELETE ON events
    BEGIN SELECT RAISE(ABORT, 'the ledger''s events are never removed'); END;
CREATE TABLE backups (
    sha256  TEXT PRIMARY KEY,
    counter TEXT NOT NULL,
    number  INTEGER NOT NULL,
    run_id  TEXT NOT NULL
);
)";

// Version 2: a series kept in the shared database. Its leases, and what the database has not
// heard yet: an outbox of events, found numbers and run records, each with a stable id, sent in
// order. series.moved: the series went into the database; this ledger hands none of it out.
constexpr const char* kStep2 = R"(
ALTER TABLE series ADD COLUMN moved INTEGER NOT NULL DEFAULT 0;
CREATE TABLE ledger_identity (id TEXT NOT NULL);
INSERT INTO ledger_identity (id) VALUES (lower(hex(randomblob(8))));
CREATE TABLE leases (
    id      INTEGER PRIMARY KEY,
    counter TEXT NOT NULL REFERENCES series(counter),
    first   INTEGER NOT NULL,
    last    INTEGER NOT NULL,
    expires TEXT NOT NULL,
    ended   INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE outbox (
    seq     INTEGER PRIMARY KEY AUTOINCREMENT,
    uid     TEXT NOT NULL UNIQUE,
    kind    TEXT NOT NULL CHECK (kind IN ('event', 'found', 'run')),
    counter TEXT NOT NULL DEFAULT '',
    number  INTEGER NOT NULL DEFAULT 0,
    event   TEXT NOT NULL DEFAULT '',
    run_id  TEXT NOT NULL DEFAULT '',
    port    TEXT NOT NULL DEFAULT '',
    written INTEGER NOT NULL DEFAULT 0,
    station TEXT NOT NULL DEFAULT '',
    adapter TEXT NOT NULL DEFAULT '',
    record  TEXT NOT NULL DEFAULT '',
    refused TEXT NOT NULL DEFAULT ''
);
)";

// Version 3: a lease this station hands back waits in the outbox too, behind everything queued
// before it (kind 'lease', with the lease's id and the first number it never reserved). SQLite
// changes no CHECK in place: the outbox is made anew and its items copied, in order.
constexpr const char* kStep3 = R"(
CREATE TABLE outbox_3 (
    seq      INTEGER PRIMARY KEY AUTOINCREMENT,
    uid      TEXT NOT NULL UNIQUE,
    kind     TEXT NOT NULL CHECK (kind IN ('event', 'found', 'run', 'lease')),
    counter  TEXT NOT NULL DEFAULT '',
    number   INTEGER NOT NULL DEFAULT 0,
    event    TEXT NOT NULL DEFAULT '',
    run_id   TEXT NOT NULL DEFAULT '',
    port     TEXT NOT NULL DEFAULT '',
    written  INTEGER NOT NULL DEFAULT 0,
    station  TEXT NOT NULL DEFAULT '',
    adapter  TEXT NOT NULL DEFAULT '',
    record   TEXT NOT NULL DEFAULT '',
    refused  TEXT NOT NULL DEFAULT '',
    lease_id INTEGER NOT NULL DEFAULT 0
);
INSERT INTO outbox_3 (seq, uid, kind, counter, number, event, run_id, port, written, station,
                      adapter, record, refused)
    SELECT seq, uid, kind, counter, number, event, run_id, port, written, station, adapter,
           record, refused FROM outbox ORDER BY seq;
DROP TABLE outbox;
ALTER TABLE outbox_3 RENAME TO outbox;
)";

int64_t SingleNumber(SqliteDatabase& db, const std::string& sql) {
    SqliteStatement query(db, sql);
    return query.Step() ? query.Int(0) : 0;
}

}  // namespace

void PrepareLedgerSchema(SqliteDatabase& db) {
    // The journal mode stays with the file; every connection sets its own synchronous mode.
    db.UseWriteAheadLog();
    db.Execute("PRAGMA synchronous=FULL");
    db.Execute("PRAGMA foreign_keys=ON");
    SqliteTransaction transaction(db);
    const int64_t version = SingleNumber(db, "PRAGMA user_version");
    if (version == kSchemaVersion) {
        return;
    }
    const std::string file = Utf8FromPath(db.File());
    if (version > kSchemaVersion) {
        throw LedgerError("the ledger " + file +
                          " was made by a newer Ostra: update this one to use it");
    }
    if (version == 0) {
        if (SingleNumber(db, "SELECT count(*) FROM sqlite_master") != 0) {
            throw LedgerError(file + " is no ledger: it holds other tables");
        }
        db.Execute(kCreateTables);
    }
    // An older file is brought up to date step by step, in the same transaction.
    if (version < 2) {
        db.Execute(kStep2);
    }
    db.Execute(kStep3);
    db.Execute("PRAGMA user_version=" + std::to_string(kSchemaVersion));
    transaction.Commit();
}

}  // namespace ostra::ledger
