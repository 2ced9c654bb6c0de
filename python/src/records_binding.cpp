/*
 * Publishes the C++ records as Python classes, driven by each record's field table. bindRecord
 * walks the table and hands each row to a RecordBinder, whose finish adds the constructor,
 * equality and repr once the field names are known. Values set from Python pass through the
 * property setters, also those given to the constructor, so both ways apply the same checks. Most
 * of those checks sit in fieldValue; texts go through ByteText and group parameters through
 * setParams.
 */
#include "records_binding.h"

#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include <pybind11/stl.h>

#include "parleybot/errors.h"
#include "parleybot/records.h"
#include "py_errors.h"
#include "texts.h"

namespace parleybot::python {

namespace py = pybind11;

namespace {

// A field's value from Python: WrongType for another type and
// InvalidArgument for a number outside the field's range, naming the field
// and what it takes (pybind11 would only say the arguments do not match).
template <class F>
F fieldValue(py::handle v, const std::string& where) {
    const std::string type = Py_TYPE(v.ptr())->tp_name;
    if constexpr (std::is_same_v<F, bool>) {
        // Only a real bool passes; 1, 0 and other truthy values are refused.
        if (!PyBool_Check(v.ptr())) throw WrongType(where + " takes True or False, not " + type);
        return v.ptr() == Py_True;
    } else if constexpr (std::is_integral_v<F>) {
        // The limits come from the field's own type: a 16-bit signed field gives the text
        // -32768..32767. Both limits must fit in a long long.
        constexpr long long lo = std::numeric_limits<F>::min(), hi = std::numeric_limits<F>::max();
        const std::string range = std::to_string(lo) + ".." + std::to_string(hi);
        // Python's bool is a subclass of int, so without the second test True would be stored as
        // 1.
        if (!PyLong_Check(v.ptr()) || PyBool_Check(v.ptr()))
            throw WrongType(where + " takes an int " + range + ", not " + type);
        int overflow = 0;
        const long long n = PyLong_AsLongLongAndOverflow(v.ptr(), &overflow);
        // An int too big for long long comes back as -1 with overflow set and no Python error. For
        // 10**30 the range test alone would accept that -1. In a 16-bit field 40000 converts
        // without overflow but exceeds 32767 and is refused as well.
        if (overflow != 0 || n < lo || n > hi)
            throw InvalidArgument(where + " takes " + range + ", not " + std::string(py::repr(v)));
        return static_cast<F>(n);
    } else {
        // The remaining types rely on pybind11's own conversion, whose failure is reworded to name
        // the field.
        try {
            return v.cast<F>();
        } catch (const py::cast_error&) {
            throw WrongType(where + " does not take a " + type);
        }
    }
}

// Binds one record type: each field as a read-write attribute, a keyword
// constructor over the same fields, value equality and a repr naming them.
template <class R>
class RecordBinder {
public:
    RecordBinder(py::module_& m, const char* name, const char* doc) : cls_(m, name, doc) {}

    // The member pointer is captured by value, so the getter and setter need nothing from the
    // binder after it is gone.
    template <class F>
    RecordBinder& field(const char* name, F R::*member) {
        names_->push_back(name);
        if constexpr (std::is_same_v<F, std::string>) {
            cls_.def_property(
                name, [member](const R& r) { return ByteText{r.*member}; },
                [member](R& r, const ByteText& v) { r.*member = v.value; });
        } else {
            const std::string where = std::string(cls_.attr("__name__").template cast<std::string>()) +
                                      "." + name;
            // reference_internal makes a field that is itself a bound record a view into its
            // parent: changing the view changes the parent, and the parent stays alive as long as
            // the view. Numbers and bools are converted to plain Python values.
            cls_.def_property(
                name, [member](const R& r) -> const F& { return r.*member; },
                [member, where](R& r, py::handle v) { r.*member = fieldValue<F>(v, where); },
                py::return_value_policy::reference_internal);
        }
        return *this;
    }

    // A field with a conversion of its own (the parameter array).
    template <class Get, class Set>
    RecordBinder& field(const char* name, Get get, Set set) {
        names_->push_back(name);
        cls_.def_property(name, get, set);
        return *this;
    }

    // Call it once, after the last field, because __fields__ is a snapshot of the names at this
    // point.
    void finish() {
        // The lambdas share ownership of the list, since the binder is a local of bindRecord and
        // is gone when Python calls them.
        auto names = names_;
        cls_.def(py::init([names](const py::kwargs& fields) {
                     auto record = std::make_unique<R>();
                     // A temporary Python view of the record, which lets the keywords go through
                     // the setters. It does not own the record, and being declared later it is
                     // destroyed first. If a setter throws, the unique_ptr frees the half-filled
                     // record.
                     py::object self = py::cast(*record, py::return_value_policy::reference);
                     for (auto [key, value] : fields) {
                         const std::string k = py::str(key);
                         bool known = false;
                         // Without this test a misspelled keyword would not get the error that
                         // names the record and the field.
                         for (const auto& n : *names) known = known || n == k;
                         if (!known)
                             throw WrongType("unknown field " + k + " of " +
                                             std::string(py::str(self.get_type().attr("__name__"))));
                         self.attr(key) = value;
                     }
                     return record;
                 }),
                 "Builds the record: every field empty (0, \"\"), or as given by keyword.");
        cls_.def("__eq__", [](const R& a, py::object b) -> py::object {
            // NotImplemented lets Python ask the other operand and then fall back to identity, so
            // comparing a record with 5 gives False and no error.
            if (!py::isinstance<R>(b)) return py::reinterpret_borrow<py::object>(Py_NotImplemented);
            return py::bool_(a == b.cast<const R&>());
        });
        // Records compare by value and can change, so a hash could go stale inside a set or dict;
        // hash() raises TypeError instead.
        cls_.attr("__hash__") = py::none();
        cls_.def("__repr__", [names](py::object self) {
            std::string out = std::string(py::str(self.get_type().attr("__name__"))) + "(";
            bool first = true;
            for (const auto& n : *names) {
                if (!first) out += ", ";
                first = false;
                // Reads through the attributes, so a nested record shows its own repr and texts
                // appear as Python sees them.
                out += n + "=" + std::string(py::repr(self.attr(n.c_str())));
            }
            return out + ")";
        });
        cls_.attr("__fields__") = py::tuple(py::cast(*names));
    }

private:
    py::class_<R> cls_;
    std::shared_ptr<std::vector<std::string>> names_ = std::make_shared<std::vector<std::string>>();
};

// The list holds copies. Changing an item leaves the Group as it was until the list is assigned
// back.
py::list paramList(const Group& g) {
    py::list out;
    for (const groupParam& p : g.paramenters) out.append(py::cast(p));
    return out;
}

// Up to 50 parameters; the rest of the array is emptied.
void setParams(Group& g, const py::sequence& params) {
    // Checked before the array is touched, so a sequence that is too long leaves the old
    // parameters in place.
    if (py::len(params) > g.paramenters.size())
        throw py::value_error("a Group holds 50 parameters");
    // Clearing first keeps old entries from surviving a shorter list: three parameters fill slots
    // 0 to 2, and slots 3 to 49 stay empty.
    g.paramenters.fill(groupParam{});
    std::size_t i = 0;
    for (py::handle p : params) g.paramenters[i++] = p.cast<groupParam>();
}

// Binds record R with one attribute per row of its table (records.h). The
// table's names view string literals, so their data() ends in a NUL.
template <class R>
void bindRecord(py::module_& m, const char* doc) {
    RecordBinder<R> binder(m, RecordTable<R>::name.data(), doc);
    forEachField<R>([&](const auto& f) {
        using T = typename std::decay_t<decltype(f)>::Type;
        // The tag type marks the row that has no plain member pointer and needs the list
        // conversion; the choice is made at compile time for each row.
        if constexpr (std::is_same_v<T, records_detail::GroupParams>)
            binder.field(f.name.data(), &paramList, &setParams);
        else
            binder.field(f.name.data(), f.member);
    });
    binder.finish();
}

}  // namespace

// groupParam must be registered for paramList and setParams to convert their items, so a Group is
// usable from Python only with both bound.
void bindRecords(py::module_& m) {
    bindRecord<sidNo>(m, "A SID: four bytes in wire order, each a 16-bit integer.");
    bindRecord<userRef>(m, "A buddy-list entry: the name in lower case and the SID text.");
    bindRecord<groupParam>(m, "One group parameter: its number and its value.");
    bindRecord<Group>(m, "A group as its start notice gives it.");
    bindRecord<User>(m, "Published with the records; no operation fills or reads it.");
    bindRecord<roomList>(m, "Published with the records; no operation fills or reads it.");
    bindRecord<Entity>(m, "One room occupant (a user or a group) as Getuser decodes it.");
    bindRecord<LocatedUser>(m, "One user or group found by a search; SIDs and type bytes as texts.");
}

}  // namespace parleybot::python
