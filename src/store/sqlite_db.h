// A thin owner of one SQLite connection and its prepared statements; every
// failure becomes a StoreError naming what was being done.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace parleybot::store {

class Statement {
public:
    Statement(sqlite3* db, std::string_view sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, std::string_view text);
    Statement& bind(int index, std::int64_t number);
    /// Steps once: true while a row is there to read.
    bool step();
    /// Steps to the end (a statement without rows), then resets for reuse.
    void run();
    std::string text(int column) const;
    std::int64_t number(int column) const;

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
    std::string sql_;
};

class Database {
public:
    /// ":memory:" for a store in memory.
    explicit Database(const std::string& path);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    /// Runs statements without parameters or rows.
    void exec(std::string_view sql);
    /// The first column of the first row of a statement without parameters.
    std::int64_t number(std::string_view sql);
    Statement prepare(std::string_view sql) { return Statement(db_, sql); }

private:
    sqlite3* db_ = nullptr;
};

}  // namespace parleybot::store
