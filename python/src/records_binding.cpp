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
        if (!PyBool_Check(v.ptr())) throw WrongType(where + " takes True or False, not " + type);
        return v.ptr() == Py_True;
    } else if constexpr (std::is_integral_v<F>) {
        constexpr long long lo = std::numeric_limits<F>::min(), hi = std::numeric_limits<F>::max();
        const std::string range = std::to_string(lo) + ".." + std::to_string(hi);
        if (!PyLong_Check(v.ptr()) || PyBool_Check(v.ptr()))
            throw WrongType(where + " takes an int " + range + ", not " + type);
        int overflow = 0;
        const long long n = PyLong_AsLongLongAndOverflow(v.ptr(), &overflow);
        if (overflow != 0 || n < lo || n > hi)
            throw InvalidArgument(where + " takes " + range + ", not " + std::string(py::repr(v)));
        return static_cast<F>(n);
    } else {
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

    void finish() {
        auto names = names_;
        cls_.def(py::init([names](const py::kwargs& fields) {
                     auto record = std::make_unique<R>();
                     py::object self = py::cast(*record, py::return_value_policy::reference);
                     for (auto [key, value] : fields) {
                         const std::string k = py::str(key);
                         bool known = false;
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
            if (!py::isinstance<R>(b)) return py::reinterpret_borrow<py::object>(Py_NotImplemented);
            return py::bool_(a == b.cast<const R&>());
        });
        cls_.attr("__hash__") = py::none();
        cls_.def("__repr__", [names](py::object self) {
            std::string out = std::string(py::str(self.get_type().attr("__name__"))) + "(";
            bool first = true;
            for (const auto& n : *names) {
                if (!first) out += ", ";
                first = false;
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

py::list paramList(const Group& g) {
    py::list out;
    for (const groupParam& p : g.paramenters) out.append(py::cast(p));
    return out;
}

// Up to 50 parameters; the rest of the array is emptied.
void setParams(Group& g, const py::sequence& params) {
    if (py::len(params) > g.paramenters.size())
        throw py::value_error("a Group holds 50 parameters");
    g.paramenters.fill(groupParam{});
    std::size_t i = 0;
    for (py::handle p : params) g.paramenters[i++] = p.cast<groupParam>();
}

}  // namespace

void bindRecords(py::module_& m) {
    RecordBinder<sidNo>(m, "sidNo", "A SID: four bytes in wire order, each a 16-bit integer.")
        .field("SidNo1", &sidNo::SidNo1)
        .field("SidNo2", &sidNo::SidNo2)
        .field("SidNo3", &sidNo::SidNo3)
        .field("SidNo4", &sidNo::SidNo4)
        .finish();
    RecordBinder<userRef>(m, "userRef", "A buddy-list entry: the name in lower case and the SID text.")
        .field("userName", &userRef::userName)
        .field("userSID", &userRef::userSID)
        .finish();
    RecordBinder<groupParam>(m, "groupParam", "One group parameter: its number and its value.")
        .field("refNum", &groupParam::refNum)
        .field("value", &groupParam::value)
        .finish();
    RecordBinder<Group>(m, "Group", "A group as its start notice gives it.")
        .field("sidNo", &Group::sidNo)
        .field("parentSid", &Group::parentSid)
        .field("paramenters", &paramList, &setParams)
        .field("groupName", &Group::groupName)
        .field("groupSize", &Group::groupSize)
        .field("groupResponse", &Group::groupResponse)
        .field("groupType", &Group::groupType)
        .field("avnum", &Group::avnum)
        .finish();
    RecordBinder<User>(m, "User", "Published with the records; no operation fills or reads it.")
        .field("sidNo", &User::sidNo)
        .field("parentSid", &User::parentSid)
        .field("Nick", &User::Nick)
        .field("name", &User::name)
        .field("Location", &User::Location)
        .field("Email", &User::Email)
        .field("Version", &User::Version)
        .field("IP", &User::IP)
        .finish();
    RecordBinder<roomList>(m, "roomList", "Published with the records; no operation fills or reads it.")
        .field("people", &roomList::people)
        .field("groups", &roomList::groups)
        .finish();
    RecordBinder<Entity>(m, "Entity", "One room occupant (a user or a group) as Getuser decodes it.")
        .field("Fullstring", &Entity::Fullstring)
        .field("type", &Entity::type)
        .field("sID", &Entity::sID)
        .field("XY", &Entity::XY)
        .field("name", &Entity::name)
        .field("avnum", &Entity::avnum)
        .field("param", &Entity::param)
        .field("grpsize", &Entity::grpsize)
        .field("grptype", &Entity::grptype)
        .field("grpkids", &Entity::grpkids)
        .field("grpkidstring", &Entity::grpkidstring)
        .field("grpowner", &Entity::grpowner)
        .field("idNick", &Entity::idNick)
        .field("idLoc", &Entity::idLoc)
        .field("idEmail", &Entity::idEmail)
        .field("idversion", &Entity::idversion)
        .field("idIP", &Entity::idIP)
        .field("endCode", &Entity::endCode)
        .finish();
    RecordBinder<LocatedUser>(m, "LocatedUser",
                              "One user or group found by a search; SIDs and type bytes as texts.")
        .field("sID", &LocatedUser::sID)
        .field("type", &LocatedUser::type)
        .field("name", &LocatedUser::name)
        .field("XY", &LocatedUser::XY)
        .field("idNick", &LocatedUser::idNick)
        .field("idLoc", &LocatedUser::idLoc)
        .field("idEmail", &LocatedUser::idEmail)
        .field("idIP", &LocatedUser::idIP)
        .field("Params", &LocatedUser::Params)
        .field("groupSize", &LocatedUser::groupSize)
        .field("groupKids", &LocatedUser::groupKids)
        .field("groupKidstring", &LocatedUser::groupKidstring)
        .field("groupParentsID", &LocatedUser::groupParentsID)
        .field("roomURL", &LocatedUser::roomURL)
        .field("roomName", &LocatedUser::roomName)
        .field("roomType", &LocatedUser::roomType)
        .field("roomNum", &LocatedUser::roomNum)
        .field("parentSid", &LocatedUser::parentSid)
        .field("parentName", &LocatedUser::parentName)
        .field("parentType", &LocatedUser::parentType)
        .field("InObs", &LocatedUser::InObs)
        .field("Fullstring", &LocatedUser::Fullstring)
        .finish();
}

}  // namespace parleybot::python
