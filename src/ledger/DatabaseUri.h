#pragma once

#include <string>
#include <utility>

#include "ledger/SerialLedger.h"

namespace ostra::ledger {

// The shared database refuses or fails: the message names the database by its URI without the
// user information, and never carries a password.
class DatabaseError : public LedgerError {
  public:
    // sqlState: the server's five-character code for the failure, when it answered with one.
    explicit DatabaseError(const std::string& message, std::string sqlState = {})
        : LedgerError(message), sqlState_(std::move(sqlState)) {}
    const std::string& SqlState() const { return sqlState_; }

  private:
    std::string sqlState_;
};

// The URI as messages show it: "postgresql://db.example:5432/ostra" for
// "postgresql://station1@db.example:5432/ostra", and a keyword string without its user= and
// password= pairs.
std::string UriForMessages(const std::string& uri);

}  // namespace ostra::ledger
