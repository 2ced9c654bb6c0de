/*
 * Lets Python work on a store file through the C++ Store and read the schema version and upgrade
 * statements. NativeStore parses JSON text on the way in and dumps it on the way out, and a scope
 * name with an owner picks the DataMap that a value lives in. Jobs go to the store directly, with
 * their due times as integers.
 */
#include "store_binding.h"

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include <pybind11/stl.h>

#include "parleybot/store.h"
#include "store/schema.h"

namespace parleybot::python {

namespace py = pybind11;

namespace {

// Values cross as JSON texts: the Python side has its own json module.
class NativeStore {
public:
    explicit NativeStore(const std::string& path) : store_(path) {}

    void set(const std::string& scope, const std::string& owner, const std::string& key,
             const std::string& json) {
        // Malformed JSON makes parse throw before set is called, so the old value stays.
        map(scope, owner).set(key, nlohmann::json::parse(json));
    }

    std::optional<std::string> get(const std::string& scope, const std::string& owner,
                                   const std::string& key) {
        auto value = map(scope, owner).get(key);
        // An absent key becomes None in Python, not an empty text.
        if (!value) return std::nullopt;
        return value->dump();
    }

    void keepJob(const std::string& name, const std::string& arguments, std::int64_t dueMs) {
        // dueMs counts from the epoch of StoredTime's clock: 1500 is one and a half seconds after
        // it.
        store_.keepJob({name, nlohmann::json::parse(arguments), StoredTime(std::chrono::milliseconds(dueMs))});
    }

    std::vector<std::tuple<std::string, std::string, std::int64_t>> jobs() const {
        std::vector<std::tuple<std::string, std::string, std::int64_t>> out;
        for (const auto& job : store_.jobs())
            out.emplace_back(job.name, job.arguments.dump(), job.due.time_since_epoch().count());
        return out;
    }

    void flush() { store_.flush(Store::Clock::now()); }

private:
    // The owner is ignored for "bot". Scope names must match exactly; any other name throws.
    DataMap map(const std::string& scope, const std::string& owner) {
        if (scope == "bot") return store_.bot();
        if (scope == "user") return store_.user(owner);
        if (scope == "room") return store_.room(owner);
        throw InvalidArgument("store: no scope named " + scope);
    }

    Store store_;
};

}  // namespace

void bindStore(py::module_& m) {
    m.attr("store_schema_version") = Store::schemaVersion;
    m.def("store_upgrades", [] {
        // Copied into strings so that pybind11 can return a Python list, in which index n holds
        // the step from version n.
        const auto& scripts = store::upgrades();
        return std::vector<std::string>(scripts.begin(), scripts.end());
    }, "The statements that turn a version-n store file into version n+1, by n.");
    py::class_<NativeStore>(m, "NativeStore", "The C++ store on a file (values as JSON texts).")
        .def(py::init<const std::string&>(), py::arg("path"))
        .def("set", &NativeStore::set)
        .def("get", &NativeStore::get)
        .def("keep_job", &NativeStore::keepJob)
        .def("jobs", &NativeStore::jobs)
        .def("flush", &NativeStore::flush);
}

}  // namespace parleybot::python
