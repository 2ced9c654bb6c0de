// The store's tables and their upgrades, keyed by PRAGMA user_version.
#pragma once

#include <array>

#include "parleybot/store.h"

namespace parleybot::store {

class Database;

/// upgrades()[n] turns a version-n file into a version n+1 one. The Python
/// store runs these same statements, so both write one format.
const std::array<const char*, Store::schemaVersion>& upgrades();

/// Brings the file to the current version in one transaction (a new file
/// counts as version 0); refuses a newer one with StoreVersionTooNew.
void prepareSchema(Database& db);

}  // namespace parleybot::store
