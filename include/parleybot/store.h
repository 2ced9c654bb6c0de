// parleybot::Store: what a bot remembers across restarts, in one SQLite file
// (docs/store.md describes its tables; the Python package opens the same
// file). Without a path the store lives in memory and is gone with it.
//
// Reads and writes go to memory; changes reach the file in one transaction
// on flush(), which tick(now) calls at most once a second on the caller's
// clock, and which the destructor calls at a clean stop. A killed process
// loses the changes since the last flush, never a half-written value.
//
//     parleybot::Store store("greeter.sqlite");
//     if (!store.user("alice").get("greeted")) {
//         store.user("alice").set("greeted", true);
//     }
//     store.tick(std::chrono::steady_clock::now());  // from the loop
//
// Threads: a Store belongs to the thread that made it.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "parleybot/errors.h"

namespace parleybot {

/// A store file that cannot be opened, read or written.
class StoreError : public Error {
public:
    using Error::Error;
};

/// A store file written by a newer version, whose tables this one does not know.
class StoreVersionTooNew : public StoreError {
public:
    using StoreError::StoreError;
};

/// A wall-clock instant kept in the file (milliseconds since the Unix epoch there).
using StoredTime = std::chrono::time_point<std::chrono::system_clock, std::chrono::milliseconds>;

/// A named job the program runs again after a restart.
struct StoredJob {
    std::string name;          ///< unique; the program maps it to a registered function
    nlohmann::json arguments;  ///< JSON-able arguments
    StoredTime due;            ///< when it runs next
    bool operator==(const StoredJob&) const = default;
};

/// A question waiting for its answer: who was asked what, where, until when,
/// and the handler the answer goes to. One per person and channel.
struct KeptQuestion {
    std::string asked;    ///< account or guest name
    std::string channel;  ///< a room address, or where instant messages go
    std::string text;
    StoredTime until;
    std::string handler;
    bool operator==(const KeptQuestion&) const = default;
};

class Store;

/// One mapping of JSON values: the bot's, one user's or one room's. A handle
/// into its Store, which must outlive it.
class DataMap {
public:
    std::optional<nlohmann::json> get(std::string_view key) const;
    void set(std::string_view key, nlohmann::json value);
    void erase(std::string_view key);
    std::vector<std::string> keys() const;

private:
    friend class Store;
    DataMap(Store& store, int scope, std::string owner) : store_(&store), scope_(scope), owner_(std::move(owner)) {}
    Store* store_;
    int scope_;
    std::string owner_;
};

class Store {
public:
    /// The version of the file format this build writes.
    static constexpr int schemaVersion = 1;
    using Clock = std::chrono::steady_clock;
    static constexpr auto flushInterval = std::chrono::seconds(1);

    /// In memory.
    Store();
    /// On the file at `path`, created when missing; an older format is upgraded
    /// in place. Throws StoreVersionTooNew for a newer one, StoreError otherwise.
    explicit Store(const std::string& path);
    /// Flushes (a clean stop); a failure then is not thrown.
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    DataMap bot();
    DataMap user(std::string_view name);   ///< keyed by account or guest name
    DataMap room(std::string_view address);

    void keepJob(StoredJob job);  ///< adds, or replaces the job of that name
    void dropJob(std::string_view name);
    std::vector<StoredJob> jobs() const;  ///< by name

    void keepQuestion(KeptQuestion question);  ///< replaces one to the same person and channel
    void dropQuestion(std::string_view asked, std::string_view channel);
    std::vector<KeptQuestion> questions() const;

    /// Flushes when there are changes and the last flush is a flush interval
    /// ago (or there was none).
    void tick(Clock::time_point now);
    /// Writes every change now, in one transaction. Throws StoreError.
    void flush(Clock::time_point now);
    bool hasChanges() const;

private:
    friend class DataMap;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace parleybot
