/*
 * Puts SQLite's C calls behind classes that free their handles in destructors and turn a failed
 * open, prepare, bind, step or execute into a LedgerError. A database must outlive its statements
 * and transactions, which keep a reference to it. Errors after the open meet in Fail, which reads
 * the connection's latest error, so no other call on that connection may come between a failure
 * and Fail.
 */
#include "ledger/posix/SqliteDatabase.h"

#include <sqlite3.h>

#include "ledger/SerialLedger.h"
#include "platform/Utf8Path.h"

namespace ostra::ledger {

SqliteDatabase::SqliteDatabase(const std::filesystem::path& file, int busyTimeoutMs)
    : file_(file), busyTimeoutMs_(busyTimeoutMs) {
    const int opened = sqlite3_open_v2(Utf8FromPath(file).c_str(), &db_,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr);
    // SQLite may hand out a handle even when opening fails, and a constructor that throws gets no
    // destructor call, so the handle is closed here. The message is copied first because it
    // belongs to the handle.
    if (opened != SQLITE_OK) {
        const std::string reason = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(opened);
        sqlite3_close(db_);
        throw LedgerError("cannot open the ledger " + Utf8FromPath(file) + ": " + reason);
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, busyTimeoutMs);
}

SqliteDatabase::~SqliteDatabase() {
    sqlite3_close(db_);
}

void SqliteDatabase::Execute(const std::string& sql) {
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        Fail(sql);
    }
}

void SqliteDatabase::UseWriteAheadLog() {
    constexpr int kPauseMs = 5;
    // Only the pauses are counted, not the time spent inside SQLite: a limit of 30000 ms allows
    // 6000 pauses of 5 ms before it gives up.
    for (int waited = 0;; waited += kPauseMs) {
        if (sqlite3_exec(db_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr) == SQLITE_OK) {
            return;
        }
        if ((sqlite3_errcode(db_) & 0xFF) != SQLITE_BUSY || waited >= busyTimeoutMs_) {
            Fail("PRAGMA journal_mode=WAL");
        }
        sqlite3_sleep(kPauseMs);
    }
}

void SqliteDatabase::Fail(const std::string& doing) const {
    // The low byte is the primary code: SQLITE_BUSY_SNAPSHOT, 517, becomes 5, which is
    // SQLITE_BUSY.
    const int code = sqlite3_errcode(db_) & 0xFF;
    if (code == SQLITE_NOTADB) {
        throw LedgerError(Utf8FromPath(file_) + " is no ledger: " + sqlite3_errmsg(db_));
    }
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED) {
        throw LedgerError("the ledger " + Utf8FromPath(file_) +
                          " stayed busy: another program holds it too long");
    }
    throw LedgerError("the ledger " + Utf8FromPath(file_) + " failed (" + doing +
                      "): " + sqlite3_errmsg(db_));
}

SqliteStatement::SqliteStatement(SqliteDatabase& db, const std::string& sql) : db_(db) {
    if (sqlite3_prepare_v2(db.Handle(), sql.c_str(), -1, &statement_, nullptr) != SQLITE_OK) {
        db.Fail(sql);
    }
}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(statement_);
}

SqliteStatement& SqliteStatement::Bind(int index, int64_t value) {
    if (sqlite3_bind_int64(statement_, index, value) != SQLITE_OK) {
        db_.Fail(sqlite3_sql(statement_));
    }
    return *this;
}

SqliteStatement& SqliteStatement::Bind(int index, const std::string& value) {
    // SQLITE_TRANSIENT makes SQLite copy the text at once, so a caller may bind a temporary
    // string.
    if (sqlite3_bind_text(statement_, index, value.data(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK) {
        db_.Fail(sqlite3_sql(statement_));
    }
    return *this;
}

bool SqliteStatement::Step() {
    const int stepped = sqlite3_step(statement_);
    if (stepped == SQLITE_ROW) {
        return true;
    }
    if (stepped == SQLITE_DONE) {
        return false;
    }
    db_.Fail(sqlite3_sql(statement_));
}

void SqliteStatement::Run() {
    while (Step()) {
    }
}

void SqliteStatement::Reset() {
    sqlite3_reset(statement_);
}

bool SqliteStatement::IsNull(int column) const {
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

int64_t SqliteStatement::Int(int column) const {
    return sqlite3_column_int64(statement_, column);
}

std::string SqliteStatement::Text(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    return text != nullptr ? std::string(text, sqlite3_column_bytes(statement_, column)) : "";
}

SqliteTransaction::SqliteTransaction(SqliteDatabase& db, Kind kind) : db_(db) {
    db_.Execute(kind == Kind::kWrite ? "BEGIN IMMEDIATE" : "BEGIN");
}

SqliteTransaction::~SqliteTransaction() {
    if (open_) {
        // Called directly and not through Execute, which would throw out of a destructor on
        // failure.
        sqlite3_exec(db_.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

void SqliteTransaction::Commit() {
    // If COMMIT fails, Execute throws before open_ changes, so the destructor still rolls back.
    db_.Execute("COMMIT");
    open_ = false;
}

}  // namespace ostra::ledger
