#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ledger/DatabaseUri.h"

struct pg_conn;
struct pg_result;

namespace ostra::ledger {

// A query's rows as plain values: every field as the server's text, or none for NULL.
struct PgResult {
    std::vector<std::vector<std::optional<std::string>>> Rows;

    bool Empty() const { return Rows.empty(); }
    bool IsNull(size_t row, size_t column) const { return !Rows.at(row).at(column); }
    // The field's text; throws DatabaseError for NULL.
    std::string Text(size_t row, size_t column) const;
    int64_t Int(size_t row, size_t column) const;
    bool Bool(size_t row, size_t column) const;  // "t" or "f"
};

// A query's parameters: each as text, or none for NULL.
using PgParams = std::vector<std::optional<std::string>>;

// One connection to the shared PostgreSQL database, through libpq. Every wait is bounded: the
// connection gives up after connect_timeout (3 s unless the URI says), every statement after
// 5 s. Unless the URI (or the connection service it names, from pg_service.conf) names a local
// socket or sets sslmode itself, the server must prove its name with a certificate
// (sslmode=verify-full). A URI carrying a password is refused. Failures
// throw DatabaseError naming the URI without its user information. Not shared between threads.
// On Windows every connection is refused: Debian has no libpq built for it.
class PgConnection {
  public:
    explicit PgConnection(const std::string& uri);
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    // One statement with $1, $2, … bound to params; the values never enter the SQL text.
    PgResult Query(const std::string& sql, const PgParams& params = {});
    // Statements without parameters, several separated by ';' (a migration's script).
    void Execute(const std::string& script);

    // The URI as messages show it.
    const std::string& Shown() const { return shown_; }

  private:
    // Throws DatabaseError unless the statement succeeded (a null result: no answer at all).
    void Check(const pg_result* result) const;
    [[noreturn]] void Fail(const std::string& reason, const std::string& sqlState) const;

    std::string shown_;
    pg_conn* connection_ = nullptr;
};

// A transaction on a connection, rolled back unless committed.
class PgTransaction {
  public:
    explicit PgTransaction(PgConnection& connection);
    ~PgTransaction();
    PgTransaction(const PgTransaction&) = delete;
    PgTransaction& operator=(const PgTransaction&) = delete;
    void Commit();

  private:
    PgConnection& connection_;
    bool open_ = true;
};

// What a program says when the shared database is asked for where it cannot be used.
inline constexpr const char* kDatabaseNeedsLinux =
    "a shared database needs the Linux programs for now";

}  // namespace ostra::ledger
