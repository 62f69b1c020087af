#pragma once

#include "server/store/SqliteConnection.h"

#include <string>

namespace slotserver {

// The schema's version, kept in the database's user_version.
int currentSchemaVersion();

// Brings a database up to the current version, in one transaction; a new file gets every step. False,
// with *error, when a step fails or the file comes from a newer version of the service.
bool migrateSchema(SqliteConnection& db, std::string* error);

} // namespace slotserver
