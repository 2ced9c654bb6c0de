#include "store/schema.h"

#include <array>
#include <string>

#include "parleybot/store.h"
#include "store/sqlite_db.h"

namespace parleybot::store {

namespace {

// upgradeScripts[n] turns a version-n file into a version n+1 one. The file's
// format is documented in docs/store.md; a change here is a new entry
// (never an edit of an old one), and a new Store::schemaVersion.
constexpr std::array<const char*, Store::schemaVersion> upgradeScripts = {
    R"sql(
    CREATE TABLE data (
        scope TEXT NOT NULL CHECK (scope IN ('bot', 'user', 'room')),
        owner TEXT NOT NULL,
        key   TEXT NOT NULL,
        value TEXT NOT NULL,
        PRIMARY KEY (scope, owner, key)
    ) WITHOUT ROWID;
    CREATE TABLE jobs (
        name      TEXT PRIMARY KEY,
        arguments TEXT NOT NULL,
        due_ms    INTEGER NOT NULL
    ) WITHOUT ROWID;
    CREATE TABLE questions (
        asked    TEXT NOT NULL,
        channel  TEXT NOT NULL,
        text     TEXT NOT NULL,
        until_ms INTEGER NOT NULL,
        handler  TEXT NOT NULL,
        PRIMARY KEY (asked, channel)
    ) WITHOUT ROWID;
    )sql",
};

void refuseNewer(std::int64_t version) {
    if (version > Store::schemaVersion) {
        throw StoreVersionTooNew("store: the file has format version " + std::to_string(version) +
                                 "; this build reads up to version " + std::to_string(Store::schemaVersion) +
                                 ": open it with a newer ParleyBot");
    }
}

}  // namespace

const std::array<const char*, Store::schemaVersion>& upgrades() { return upgradeScripts; }

void prepareSchema(Database& db) {
    refuseNewer(db.number("PRAGMA user_version"));
    if (db.number("PRAGMA user_version") == Store::schemaVersion) return;
    // Another process may be upgrading the same file: decide under its lock.
    db.exec("BEGIN IMMEDIATE");
    try {
        auto version = db.number("PRAGMA user_version");
        refuseNewer(version);
        for (; version < Store::schemaVersion; ++version) db.exec(upgradeScripts[static_cast<std::size_t>(version)]);
        db.exec("PRAGMA user_version = " + std::to_string(Store::schemaVersion));
        db.exec("COMMIT");
    } catch (...) {
        db.exec("ROLLBACK");
        throw;
    }
}

}  // namespace parleybot::store
