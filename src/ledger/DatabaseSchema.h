#pragma once

#include <string>
#include <vector>

#include "ledger/PgConnection.h"

namespace ostra::ledger {

// The schema version this program knows: the number of its migrations.
int KnownSchemaVersion();

// The version the database holds: 0 for a database without Ostra's schema.
int SchemaVersion(PgConnection& connection);

// Refuses a database whose schema is newer than this program knows, or older (then
// `ostra-cli database init` brings it up to date).
void CheckSchemaVersion(PgConnection& connection);

// The group roles stations, quality engineers and reports log in through, with the statements
// that create those still missing.
struct MissingRoles {
    std::vector<std::string> Statements;
};
MissingRoles FindMissingRoles(PgConnection& connection);
// Whether the connection's user may create roles (a superuser, or CREATEROLE).
bool MayCreateRoles(PgConnection& connection);
void CreateRoles(PgConnection& connection, const MissingRoles& roles);

// Brings the schema up to date (or up to version upTo): each migration the database lacks in a
// transaction of its own, one caller at a time. Refuses a newer schema. The roles must exist.
// Returns the versions it applied (none when the schema was up to date).
std::vector<int> MigrateSchema(PgConnection& connection, int upTo = KnownSchemaVersion());

}  // namespace ostra::ledger
