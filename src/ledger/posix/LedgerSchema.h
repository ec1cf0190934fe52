#pragma once

#include "ledger/posix/SqliteDatabase.h"

namespace ostra::ledger {

// Sets the file up for safe writes from several processes (write-ahead log, synchronous
// commits) and makes the tables of a new ledger. Throws LedgerError for a file that holds
// something else, or a ledger of a newer layout.
void PrepareLedgerSchema(SqliteDatabase& db);

}  // namespace ostra::ledger
