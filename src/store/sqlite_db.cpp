/*
 * Wraps an SQLite connection and its prepared statements in two owning classes that turn SQLite
 * errors into StoreError.
 */
#include "store/sqlite_db.h"

#include <sqlite3.h>

#include "parleybot/store.h"

namespace parleybot::store {

namespace {

[[noreturn]] void fail(sqlite3* db, std::string_view doing) {
    throw StoreError("store: " + std::string(doing) + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

}  // namespace

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db), sql_(sql) {
    // Compiles only the first statement in the text; exec is the way to run several at once.
    if (sqlite3_prepare_v2(db_, sql_.data(), static_cast<int>(sql_.size()), &stmt_, nullptr) != SQLITE_OK) {
        fail(db_, "preparing " + sql_);
    }
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement& Statement::bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the view may end before the statement runs.
    // Parameter indexes start at 1, the column numbers below at 0.
    if (sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) != SQLITE_OK) {
        fail(db_, "binding " + sql_);
    }
    return *this;
}

Statement& Statement::bind(int index, std::int64_t number) {
    if (sqlite3_bind_int64(stmt_, index, number) != SQLITE_OK) fail(db_, "binding " + sql_);
    return *this;
}

bool Statement::step() {
    switch (sqlite3_step(stmt_)) {
    case SQLITE_ROW: return true;
    case SQLITE_DONE: return false;
    default: fail(db_, "running " + sql_);
    }
}

void Statement::run() {
    while (step()) {
    }
    // Without the reset, SQLite refuses new bindings. Clearing turns old values into NULL, so none
    // carries over into the next run.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

std::string Statement::text(int column) const {
    // Fetched before the byte count, which then refers to this text form. A NULL column gives an
    // empty string.
    const auto* bytes = sqlite3_column_text(stmt_, column);
    return bytes ? std::string(reinterpret_cast<const char*>(bytes),
                               static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)))
                 : std::string();
}

std::int64_t Statement::number(int column) const { return sqlite3_column_int64(stmt_, column); }

Database::Database(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        // The message is read before the close that ends the handle. Closing here is needed
        // because the destructor does not run when a constructor throws.
        std::string message = "store: cannot open " + path + ": " + (db_ ? sqlite3_errmsg(db_) : "out of memory");
        sqlite3_close(db_);
        throw StoreError(message);
    }
    // Another process (the Python side, a reader) may hold the file briefly.
    sqlite3_busy_timeout(db_, 5000);
}

// Statements must be destroyed first: sqlite3_close refuses while one is still open.
Database::~Database() { sqlite3_close(db_); }

void Database::exec(std::string_view sql) {
    // sqlite3_exec needs a terminating zero, which a string_view does not promise.
    std::string text(sql);
    if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) fail(db_, "running " + text);
}

std::int64_t Database::number(std::string_view sql) {
    Statement statement(db_, sql);
    // No row gives 0, as does a NULL value.
    return statement.step() ? statement.number(0) : 0;
}

}  // namespace parleybot::store
