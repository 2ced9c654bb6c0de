// The store's tables and their upgrades, keyed by PRAGMA user_version.
#pragma once

namespace parleybot::store {

class Database;

/// Brings the file to the current version in one transaction (a new file
/// counts as version 0); refuses a newer one with StoreVersionTooNew.
void prepareSchema(Database& db);

}  // namespace parleybot::store
