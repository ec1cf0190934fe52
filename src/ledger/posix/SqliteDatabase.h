#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace ostra::ledger {

// One connection to an SQLite file. Every failure throws LedgerError naming the file.
class SqliteDatabase {
  public:
    // Waits up to busyTimeoutMs for a lock another connection holds before it gives up.
    SqliteDatabase(const std::filesystem::path& file, int busyTimeoutMs);
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    void Execute(const std::string& sql);
    // Puts the file in write-ahead-log mode. Switching a new file needs it alone, and SQLite
    // does not wait for that as it waits for its locks: this waits, as long as for a lock.
    void UseWriteAheadLog();
    // Throws LedgerError with the file, what was being done and SQLite's reason.
    [[noreturn]] void Fail(const std::string& doing) const;

    sqlite3* Handle() const { return db_; }
    const std::filesystem::path& File() const { return file_; }

  private:
    std::filesystem::path file_;
    int busyTimeoutMs_;
    sqlite3* db_ = nullptr;
};

// A prepared statement; parameters count from 1, columns from 0.
class SqliteStatement {
  public:
    SqliteStatement(SqliteDatabase& db, const std::string& sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    SqliteStatement& Bind(int index, int64_t value);
    SqliteStatement& Bind(int index, uint64_t value) {
        return Bind(index, static_cast<int64_t>(value));
    }
    SqliteStatement& Bind(int index, const std::string& value);
    // Another row: true; done: false.
    bool Step();
    // Runs a statement that returns no rows.
    void Run();
    // Ready to step again from the first row, with its parameters kept.
    void Reset();

    bool IsNull(int column) const;
    int64_t Int(int column) const;
    uint64_t Number(int column) const { return static_cast<uint64_t>(Int(column)); }
    std::string Text(int column) const;

  private:
    SqliteDatabase& db_;
    sqlite3_stmt* statement_ = nullptr;
};

// A writer's transaction takes the write lock from the start (BEGIN IMMEDIATE), so that no other
// writer comes between a read and the write it leads to; a reader's sees one moment of the file.
// Rolled back unless committed.
class SqliteTransaction {
  public:
    enum class Kind { kWrite, kRead };
    explicit SqliteTransaction(SqliteDatabase& db, Kind kind = Kind::kWrite);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;
    void Commit();

  private:
    SqliteDatabase& db_;
    bool open_ = true;
};

}  // namespace ostra::ledger
