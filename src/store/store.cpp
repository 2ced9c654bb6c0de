/*
 * Serves stored values, jobs and open questions from maps in memory, with a SQLite database behind
 * them. Opening a store reads the tables into the maps, and from then on reads touch only the
 * maps. A change goes into its map at once and leaves its key in a set of changed keys. A flush
 * writes the rows for those keys in one transaction, either from tick(), which spaces the writes
 * out, or when asked for, or as the store is destroyed. Until then a change is visible to readers
 * but not yet in the database.
 */
#include "parleybot/store.h"

#include <map>
#include <set>
#include <tuple>
#include <utility>

#include "store/schema.h"
#include "store/sqlite_db.h"

namespace parleybot {

namespace {

enum Scope { botScope, userScope, roomScope };
// Indexed by Scope, so both must keep the same order: roomScope is 2 and finds "room". These names
// are what the scope column holds, so renaming one makes load() refuse existing rows.
constexpr const char* scopeNames[] = {"bot", "user", "room"};

using ValueKey = std::tuple<int, std::string, std::string>;  // scope, owner, key
using QuestionKey = std::pair<std::string, std::string>;    // asked, channel

// A value as read back and as it goes into the file; dumped when set, so a
// value JSON cannot write (a text that is not UTF-8) is refused there and
// never fails a later flush.
struct StoredValue {
    nlohmann::json value;
    // Must stay the dump of `value`: get() answers from `value`, while a flush writes `text`.
    std::string text;
};

nlohmann::json parseColumn(const std::string& text, std::string_view table) {
    try {
        return nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        throw StoreError("store: a value in table " + std::string(table) + " is not JSON: " + e.what());
    }
}

// The caller's value is at fault here, hence InvalidArgument; parseColumn() throws StoreError
// because there the stored row is.
std::string dumpValue(const nlohmann::json& value) {
    try {
        return value.dump();
    } catch (const nlohmann::json::exception& e) {
        throw InvalidArgument(std::string("store: the value cannot be written as JSON: ") + e.what());
    }
}

}  // namespace

struct Store::Impl {
    store::Database db;
    std::map<ValueKey, StoredValue> values;
    std::map<std::string, StoredJob, std::less<>> jobs;
    std::map<QuestionKey, KeptQuestion> questions;
    // The changed sets hold keys, not what happened to them. At a flush, a key still in its map is
    // written and one no longer there is deleted, so a set and an erase between two flushes end as
    // one DELETE.
    std::set<ValueKey> changedValues;
    std::set<std::string> changedJobs;
    std::set<QuestionKey> changedQuestions;
    // Empty until the first Store::flush() succeeds, so the first tick() with changes writes
    // without waiting.
    std::optional<Clock::time_point> lastFlush;

    explicit Impl(const std::string& path) : db(path) {
        db.exec("PRAGMA journal_mode = WAL");
        // In WAL mode NORMAL loses no commit to a killed process, only to a
        // power cut, and spares a sync per flush.
        db.exec("PRAGMA synchronous = NORMAL");
        store::prepareSchema(db);
        load();
    }

    // Fills the maps directly and marks nothing as changed, so a newly opened store has nothing to
    // flush.
    void load() {
        auto rows = db.prepare("SELECT scope, owner, key, value FROM data");
        while (rows.step()) {
            int scope = 0;
            while (scope < 3 && rows.text(0) != scopeNames[scope]) ++scope;
            // The search ran past the last name: "user" stops at 1, an unknown name at 3.
            if (scope == 3) throw StoreError("store: unknown scope '" + rows.text(0) + "' in table data");
            auto text = rows.text(3);
            values[{scope, rows.text(1), rows.text(2)}] = {parseColumn(text, "data"), text};
        }
        auto jobRows = db.prepare("SELECT name, arguments, due_ms FROM jobs");
        while (jobRows.step()) {
            StoredJob job{jobRows.text(0), parseColumn(jobRows.text(1), "jobs"),
                          StoredTime(std::chrono::milliseconds(jobRows.number(2)))};
            // The pair copies the name before it moves the job, so the key is intact.
            jobs.emplace(job.name, std::move(job));
        }
        auto questionRows = db.prepare("SELECT asked, channel, text, until_ms, handler FROM questions");
        while (questionRows.step()) {
            KeptQuestion question{questionRows.text(0), questionRows.text(1), questionRows.text(2),
                                  StoredTime(std::chrono::milliseconds(questionRows.number(3))),
                                  questionRows.text(4)};
            questions.emplace(QuestionKey{question.asked, question.channel}, std::move(question));
        }
    }

    bool hasChanges() const { return !changedValues.empty() || !changedJobs.empty() || !changedQuestions.empty(); }

    // Must run inside the transaction of flush(), and leaves the changed sets alone because the
    // commit can still fail.
    void writeChanges() {
        auto putValue = db.prepare("INSERT OR REPLACE INTO data (scope, owner, key, value) VALUES (?, ?, ?, ?)");
        auto dropValue = db.prepare("DELETE FROM data WHERE scope = ? AND owner = ? AND key = ?");
        for (const auto& key : changedValues) {
            const auto& [scope, owner, name] = key;
            auto found = values.find(key);
            // Both statements number scope, owner and key 1 to 3, so they share the binding below;
            // only the insert has a fourth parameter.
            auto& statement = found != values.end() ? putValue : dropValue;
            statement.bind(1, scopeNames[scope]).bind(2, owner).bind(3, name);
            if (found != values.end()) statement.bind(4, found->second.text);
            statement.run();
        }
        auto putJob = db.prepare("INSERT OR REPLACE INTO jobs (name, arguments, due_ms) VALUES (?, ?, ?)");
        auto dropJob = db.prepare("DELETE FROM jobs WHERE name = ?");
        for (const auto& name : changedJobs) {
            auto found = jobs.find(name);
            if (found == jobs.end()) {
                dropJob.bind(1, name).run();
                continue;
            }
            // The count goes in as it is and load() reads it back as milliseconds, so StoredTime
            // must count milliseconds.
            putJob.bind(1, name).bind(2, dumpValue(found->second.arguments))
                .bind(3, static_cast<std::int64_t>(found->second.due.time_since_epoch().count()))
                .run();
        }
        auto putQuestion = db.prepare(
            "INSERT OR REPLACE INTO questions (asked, channel, text, until_ms, handler) VALUES (?, ?, ?, ?, ?)");
        auto dropQuestion = db.prepare("DELETE FROM questions WHERE asked = ? AND channel = ?");
        for (const auto& key : changedQuestions) {
            auto found = questions.find(key);
            if (found == questions.end()) {
                dropQuestion.bind(1, key.first).bind(2, key.second).run();
                continue;
            }
            const auto& question = found->second;
            putQuestion.bind(1, question.asked).bind(2, question.channel).bind(3, question.text)
                .bind(4, static_cast<std::int64_t>(question.until.time_since_epoch().count()))
                .bind(5, question.handler)
                .run();
        }
    }

    void flush() {
        if (!hasChanges()) return;
        // Takes the write lock now, so a lock held elsewhere fails before any row is written. It
        // stands outside the try because without a transaction there is nothing to roll back.
        db.exec("BEGIN IMMEDIATE");
        try {
            writeChanges();
            db.exec("COMMIT");
        } catch (...) {
            // The changes stay pending for the next flush.
            try {
                db.exec("ROLLBACK");
            } catch (const StoreError&) {
            }
            // Rethrows the first error, even when the rollback failed too.
            throw;
        }
        changedValues.clear();
        changedJobs.clear();
        changedQuestions.clear();
    }
};

std::optional<nlohmann::json> DataMap::get(std::string_view key) const {
    const auto& values = store_->impl_->values;
    auto found = values.find({scope_, owner_, std::string(key)});
    if (found == values.end()) return std::nullopt;
    return found->second.value;
}

void DataMap::set(std::string_view key, nlohmann::json value) {
    auto& impl = *store_->impl_;
    ValueKey at{scope_, owner_, std::string(key)};
    // Dumped before anything changes, so a refused value leaves the old one in place and nothing
    // pending.
    auto text = dumpValue(value);
    impl.values[at] = {std::move(value), std::move(text)};
    impl.changedValues.insert(std::move(at));
}

void DataMap::erase(std::string_view key) {
    auto& impl = *store_->impl_;
    ValueKey at{scope_, owner_, std::string(key)};
    if (impl.values.erase(at) != 0) impl.changedValues.insert(std::move(at));
}

std::vector<std::string> DataMap::keys() const {
    const auto& values = store_->impl_->values;
    std::vector<std::string> names;
    // The map sorts by scope, then owner, then key, so one owner's keys lie side by side and come
    // out sorted; the walk ends at the first entry of another owner.
    for (auto it = values.lower_bound({scope_, owner_, ""});
         it != values.end() && std::get<0>(it->first) == scope_ && std::get<1>(it->first) == owner_; ++it) {
        names.push_back(std::get<2>(it->first));
    }
    return names;
}

Store::Store() : Store(":memory:") {}

Store::Store(const std::string& path) : impl_(std::make_unique<Impl>(path)) {}

Store::~Store() {
    try {
        impl_->flush();
    } catch (const StoreError&) {
        // A destructor cannot report; what flush() would have thrown is lost with the changes.
    }
}

// A DataMap works on this store's maps at every call, so it must not outlive the store.
DataMap Store::bot() { return DataMap(*this, botScope, ""); }
DataMap Store::user(std::string_view name) { return DataMap(*this, userScope, std::string(name)); }
DataMap Store::room(std::string_view address) { return DataMap(*this, roomScope, std::string(address)); }

void Store::keepJob(StoredJob job) {
    // Called only for its exception: arguments that cannot be dumped would otherwise make every
    // later flush fail.
    dumpValue(job.arguments);
    impl_->changedJobs.insert(job.name);
    auto name = job.name;
    impl_->jobs.insert_or_assign(std::move(name), std::move(job));
}

void Store::dropJob(std::string_view name) {
    auto found = impl_->jobs.find(name);
    if (found == impl_->jobs.end()) return;
    // Must come before the erase, which destroys the name `found` refers to.
    impl_->changedJobs.insert(found->first);
    impl_->jobs.erase(found);
}

std::vector<StoredJob> Store::jobs() const {
    std::vector<StoredJob> all;
    for (const auto& [name, job] : impl_->jobs) all.push_back(job);
    return all;
}

// A question with the same asked and channel replaces the earlier one.
void Store::keepQuestion(KeptQuestion question) {
    QuestionKey key{question.asked, question.channel};
    impl_->changedQuestions.insert(key);
    impl_->questions.insert_or_assign(std::move(key), std::move(question));
}

void Store::dropQuestion(std::string_view asked, std::string_view channel) {
    QuestionKey key{std::string(asked), std::string(channel)};
    if (impl_->questions.erase(key) != 0) impl_->changedQuestions.insert(std::move(key));
}

std::vector<KeptQuestion> Store::questions() const {
    std::vector<KeptQuestion> all;
    for (const auto& [key, question] : impl_->questions) all.push_back(question);
    return all;
}

void Store::tick(Clock::time_point now) {
    if (!impl_->hasChanges()) return;
    // With an interval of 5 s and a flush at 10 s, a tick at 14 s leaves the changes pending and
    // one at 15 s writes them.
    if (impl_->lastFlush && now - *impl_->lastFlush < flushInterval) return;
    flush(now);
}

void Store::flush(Clock::time_point now) {
    impl_->flush();
    // Not reached when the flush throws, so the next tick() is not held back by the failed
    // attempt.
    impl_->lastFlush = now;
}

bool Store::hasChanges() const { return impl_->hasChanges(); }

}  // namespace parleybot
