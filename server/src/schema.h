#pragma once

class Database;

// Creates the tables on a fresh database and brings an older one up to this server's schema version,
// recorded in the table schema_version. Several processes starting at once on one PostgreSQL database
// migrate one after the other. Throws DatabaseError, also for a database newer than this server.
void migrateSchema(Database& database);
