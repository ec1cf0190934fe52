#include "ledger/PgConnection.h"

namespace ostra::ledger {

// Debian builds no libpq for Windows: the setting is refused, never ignored.
PgConnection::PgConnection(const std::string& uri) : shown_(UriForMessages(uri)) {
    throw DatabaseError(kDatabaseNeedsLinux);
}

PgConnection::~PgConnection() = default;

PgResult PgConnection::Query(const std::string& /*sql*/, const PgParams& /*params*/) {
    throw DatabaseError(kDatabaseNeedsLinux);
}

void PgConnection::Execute(const std::string& /*script*/) {
    throw DatabaseError(kDatabaseNeedsLinux);
}

void PgConnection::Fail(const std::string& /*reason*/, const std::string& /*sqlState*/) const {
    throw DatabaseError(kDatabaseNeedsLinux);
}

}  // namespace ostra::ledger
