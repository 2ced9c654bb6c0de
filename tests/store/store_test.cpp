/*
 * Checks what a store keeps in its SQLite file, when it writes there and which files it refuses.
 * The usual path is to change values through one `Store`, let a flush, a tick or the destructor
 * commit them, then open a second `Store` on the same path and compare. Time is passed in as
 * offsets from `start`, so no test sleeps. Where the store's own view is not enough, raw SQLite
 * calls prepare or inspect the file.
 */
#include "parleybot/store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "temp_store_file.h"

namespace parleybot {
namespace {

using nlohmann::json;
using testing_support::TempStoreFile;
using namespace std::chrono_literals;

// A fixed origin: flush timing depends only on the offsets the tests add to it.
const Store::Clock::time_point start{};

// Runs one statement on the file with SQLite directly, as another program would.
void execOnFile(const std::string& path, const std::string& sql) {
    // `sqlite3_open` creates a missing file, so this helper can also make the database a test
    // starts from.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

TEST(Store, TheThreeMapsKeepTheirValuesApartAndAcrossAReopen) {
    TempStoreFile file;
    {
        Store store(file.path);
        store.bot().set("greetings", 3);
        store.user("alice").set("greeted", true);
        store.user("bob").set("score", json{{"points", 7}, {"seen", {"lobby", "garden"}}});
        store.room("http://rooms.example/lobby.html").set("topic", "tea");
        // Set and erased before the same flush, so the reopened store must show no trace of it.
        store.user("alice").set("gone", 1);
        store.user("alice").erase("gone");
        store.flush(start);
    }
    // The first store went out of scope above, so these values can only come from the file.
    Store store(file.path);
    EXPECT_EQ(store.bot().get("greetings"), json(3));
    EXPECT_EQ(store.user("alice").get("greeted"), json(true));
    EXPECT_EQ(store.user("alice").get("gone"), std::nullopt);
    EXPECT_EQ(store.user("bob").get("score"), (json{{"points", 7}, {"seen", {"lobby", "garden"}}}));
    EXPECT_EQ(store.user("bob").get("greeted"), std::nullopt);
    EXPECT_EQ(store.room("http://rooms.example/lobby.html").get("topic"), json("tea"));
    EXPECT_EQ(store.bot().get("topic"), std::nullopt);
    EXPECT_EQ(store.user("alice").keys(), std::vector<std::string>{"greeted"});
    // Loading values from the file does not count as changing them.
    EXPECT_FALSE(store.hasChanges());
}

TEST(Store, WithoutAPathItKeepsValuesInMemory) {
    Store store;
    store.bot().set("n", 1);
    // With no file behind it, a flush must neither fail nor lose the value.
    store.flush(start);
    EXPECT_EQ(store.bot().get("n"), json(1));
    // A second store without a path starts empty: the memory belongs to one instance and is not
    // shared.
    EXPECT_EQ(Store().bot().get("n"), std::nullopt);
}

TEST(Store, TickFlushesAtMostOnceAFlushIntervalAndOnlyChanges) {
    TempStoreFile file;
    Store store(file.path);
    store.bot().set("n", 1);
    store.tick(start);  // the first change goes out at once
    EXPECT_FALSE(store.hasChanges());
    store.bot().set("n", 2);
    // One millisecond short of the interval since the flush at `start`, so the change stays
    // pending.
    store.tick(start + 999ms);
    EXPECT_TRUE(store.hasChanges());
    // The second store reads the committed state, still 1, while the first already holds 2 in
    // memory.
    EXPECT_EQ(Store(file.path).bot().get("n"), json(1));
    // Exactly one interval after the last flush is enough; the bound is inclusive.
    store.tick(start + 1s);
    EXPECT_FALSE(store.hasChanges());
    EXPECT_EQ(Store(file.path).bot().get("n"), json(2));
}

TEST(Store, TheDestructorFlushesWhatIsPending) {
    TempStoreFile file;
    {
        Store store(file.path);
        store.bot().set("n", 1);
        store.tick(start);
        store.bot().set("n", 2);
        // Only 10 ms after the first flush, so 2 is still unwritten when the scope ends and the
        // destructor has to commit it.
        store.tick(start + 10ms);
    }
    EXPECT_EQ(Store(file.path).bot().get("n"), json(2));
}

TEST(Store, JobsAndQuestionsAreKeptReplacedAndDropped) {
    TempStoreFile file;
    const StoredJob remind{"remind", json::array({"alice", "tea at five"}), StoredTime(1'800'000'000'000ms)};
    const StoredJob tidy{"tidy", json::object(), StoredTime(1'700'000'000'000ms)};
    const KeptQuestion colour{"alice", "http://rooms.example/lobby.html", "Which colour?",
                              StoredTime(1'800'000'060'000ms), "on_colour"};
    {
        Store store(file.path);
        // Jobs are identified by name alone: this one differs from `remind` in data and time and
        // is still replaced by it.
        store.keepJob({"remind", json::array(), StoredTime(0ms)});
        store.keepJob(remind);  // replaces the first
        store.keepJob(tidy);
        store.keepJob({"gone", nullptr, StoredTime(0ms)});
        store.dropJob("gone");
        // Questions are identified by person and channel together, so other text, time and handler
        // do not make a second entry.
        store.keepQuestion({"alice", colour.channel, "Tea?", StoredTime(0ms), "on_tea"});
        store.keepQuestion(colour);  // the same person and channel: replaces
        store.keepQuestion({"bob", "instant", "Name?", StoredTime(5ms), "on_name"});
        store.dropQuestion("bob", "instant");
    }
    Store store(file.path);
    // `remind` comes first although `tidy` has the earlier time, so the list is not sorted by due
    // time.
    EXPECT_EQ(store.jobs(), (std::vector<StoredJob>{remind, tidy}));
    EXPECT_EQ(store.questions(), std::vector<KeptQuestion>{colour});
}

TEST(Store, AValueJsonCannotWriteIsRefusedWhenSetAndSparesTheFlush) {
    TempStoreFile file;
    Store store(file.path);
    store.bot().set("good", 1);
    // JSON text must be UTF-8, and the byte 0xff never occurs in it. Refusing the value here keeps
    // it out of the pending changes, where it would make a later flush fail for the good values
    // too.
    EXPECT_THROW(store.bot().set("bad", std::string("\xff\xfe")), InvalidArgument);
    EXPECT_THROW(store.keepJob({"bad", std::string("\xff"), StoredTime(0ms)}), InvalidArgument);
    store.flush(start);
    // The refused key was not kept, and the good one set before it reached the file.
    EXPECT_EQ(Store(file.path).bot().keys(), std::vector<std::string>{"good"});
}

TEST(Store, TheFileIsInWalModeWithTheCurrentVersion) {
    TempStoreFile file;
    { Store store(file.path); }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.path.c_str(), &db), SQLITE_OK);
    auto pragma = [&](const char* sql) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
        sqlite3_step(stmt);
        // The text belongs to the statement and is gone after `sqlite3_finalize`, so it is copied
        // first.
        std::string value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        sqlite3_finalize(stmt);
        return value;
    };
    // WAL mode is recorded in the database file, which is why a separate connection can see it.
    EXPECT_EQ(pragma("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(pragma("PRAGMA user_version"), std::to_string(Store::schemaVersion));
    sqlite3_close(db);
}

TEST(Store, AFileOfANewerVersionIsRefusedAndLeftAlone) {
    TempStoreFile file;
    { Store(file.path).bot().set("n", 1); }
    // Marks the file as one version ahead of what this store knows, leaving the data as it was.
    execOnFile(file.path, "PRAGMA user_version = " + std::to_string(Store::schemaVersion + 1));
    try {
        Store store(file.path);
        FAIL() << "a newer file was opened";
    } catch (const StoreVersionTooNew& e) {
        // The message has to name the version found in the file.
        EXPECT_NE(std::string(e.what()).find("version " + std::to_string(Store::schemaVersion + 1)),
                  std::string::npos)
            << e.what();
    }
    // With the old number restored the value must be readable again, which shows that the refused
    // open did not damage it.
    execOnFile(file.path, "PRAGMA user_version = " + std::to_string(Store::schemaVersion));
    EXPECT_EQ(Store(file.path).bot().get("n"), json(1));
}

TEST(Store, AnOlderFileIsUpgradedInPlaceKeepingWhatElseItHolds) {
    TempStoreFile file;
    // A database made by plain SQLite has `user_version` 0, so the store takes it for an older
    // file and adds its own tables beside `notes`.
    execOnFile(file.path, "CREATE TABLE notes (line TEXT); INSERT INTO notes VALUES ('kept')");
    {
        Store store(file.path);
        store.bot().set("n", 1);
    }
    EXPECT_EQ(Store(file.path).bot().get("n"), json(1));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.path.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT line FROM notes", -1, &stmt, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    // The column text is valid only until the statement is finalized, so the comparison comes
    // first.
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "kept");
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

TEST(Store, FilesItCannotUseAreStoreErrors) {
    TempStoreFile notADatabase;
    execOnFile(notADatabase.path, "");  // creates it empty
    {
        // Mode "wb" truncates the file, so only plain text without SQLite's header is left.
        FILE* f = std::fopen(notADatabase.path.c_str(), "wb");
        std::fputs("this is a text file, long enough to be read as a header of a database.........", f);
        std::fclose(f);
    }
    EXPECT_THROW(Store{notADatabase.path}, StoreError);
    // SQLite can create a missing file but not the directory it would be in.
    EXPECT_THROW(Store{"/nonexistent-directory/bot.sqlite"}, StoreError);

    TempStoreFile badValue;
    { Store(badValue.path).bot().set("n", 1); }
    // The database itself stays valid and only the stored JSON is broken. The constructor must
    // throw, so values are parsed on opening and not at the first `get`.
    execOnFile(badValue.path, "UPDATE data SET value = '{not json'");
    EXPECT_THROW(Store{badValue.path}, StoreError);
}

}  // namespace
}  // namespace parleybot
