/*
 * Builds the Python Settings class by walking the settings table with forEachSetting, so a row
 * supplies its keyword, help text, property and place in the repr. valueOf turns a Python value
 * into the field's C++ type and objectOf goes the other way. The constructor and the property
 * setters both use valueOf, so they refuse the same values.
 */
#include "settings_binding.h"

#include <string>
#include <string_view>
#include <type_traits>

#include "parleybot/errors.h"
#include "py_errors.h"
#include "texts.h"

namespace parleybot::python {

namespace py = pybind11;

namespace {

// What a setting of type T takes from Python; `name` is its keyword.
template <class T>
T valueOf(py::handle value, const std::string& name) {
    if constexpr (std::is_same_v<T, std::string>) {
        return bytesOf(value, ("the setting " + name).c_str());
    } else {
        const std::string type = Py_TYPE(value.ptr())->tp_name;
        if constexpr (std::is_same_v<T, bool>) {
            // Ints are taken by truth value, so 0 is False and 2 is True. Other types are refused,
            // as otherwise the string "False" would count as true.
            if (!PyBool_Check(value.ptr()) && !PyLong_Check(value.ptr()))
                throw WrongType("the setting " + name + " takes True or False, not " + type);
            return PyObject_IsTrue(value.ptr()) == 1;
        } else {
            // A table row of a new type stops the build here until it gets a branch of its own.
            static_assert(std::is_same_v<T, std::uint16_t>, "a setting type Python cannot set");
            // Python's bool is a subclass of int, so without the second test True would pass as
            // port 1.
            if (!PyLong_Check(value.ptr()) || PyBool_Check(value.ptr()))
                throw WrongType("the setting " + name + " takes an int 1..65535, not " + type);
            const long long port = PyLong_AsLongLong(value.ptr());
            // An int too big for long long, such as 2**70, comes back as -1 with a Python error
            // set. The error is cleared because the range check below refuses -1 with its own
            // message, and a pending error must not stay behind.
            if (port == -1 && PyErr_Occurred()) PyErr_Clear();
            if (port < 1 || port > 65535)
                throw InvalidArgument("the setting " + name + " takes 1..65535, not " +
                                      std::string(py::repr(value)));
            return static_cast<std::uint16_t>(port);
        }
    }
}

template <class T>
py::object objectOf(const T& value) {
    if constexpr (std::is_same_v<T, std::string>) return textOf(value);
    else if constexpr (std::is_same_v<T, bool>) return py::bool_(value);
    else return py::int_(value);
}

// Sets the setting whose keyword is `name`; false when none is.
bool setByKeyword(Settings& s, std::string_view name, py::handle value) {
    bool found = false;
    forEachSetting([&](const auto& f) {
        using T = typename std::decay_t<decltype(f)>::Type;
        // The visitor returns nothing and so cannot end the walk; once a row has matched, the
        // later ones are skipped here.
        if (found || f.keyword != name) return;
        // The conversion runs before the assignment, so a refused value leaves the field
        // unchanged.
        s.*f.member = valueOf<T>(value, std::string(f.keyword));
        found = true;
    });
    return found;
}

}  // namespace

// Fields not named keep their defaults. The first unknown keyword or refused value throws, so no
// half-filled Settings reaches the caller.
Settings settingsFrom(const py::kwargs& given) {
    Settings s;
    for (auto [key, value] : given) {
        const std::string name = py::str(key);
        if (!setByKeyword(s, name, value))
            throw WrongType("unknown setting " + name + " (Settings.__fields__ lists them)");
    }
    return s;
}

// One property per row of the settings table, named by its keyword.
void bindSettings(py::module_& m) {
    py::class_<Settings> cls(m, "Settings",
                             "Every value fixed when a bot is built: the account web servers, "
                             "the form tokens, the advertisement and game defaults.");
    cls.def(py::init(&settingsFrom), "Defaults, or the fields given by keyword.");
    py::list names;
    py::dict helps;
    forEachSetting([&](const auto& f) {
        using T = typename std::decay_t<decltype(f)>::Type;
        const std::string keyword(f.keyword);
        // The property's lambdas outlive this walk, so they capture copies of the member pointer
        // and the keyword, not the row.
        const auto member = f.member;
        names.append(keyword);
        helps[py::str(keyword)] = std::string(f.help);
        cls.def_property(
            keyword.c_str(), [member](const Settings& s) { return objectOf(s.*member); },
            [member, keyword](Settings& s, py::handle v) { s.*member = valueOf<T>(v, keyword); },
            std::string(f.help).c_str());
    });
    cls.attr("__fields__") = py::tuple(names);
    cls.attr("__field_help__") = helps;
    cls.def("__repr__", [](const Settings& s) {
        std::string out = "Settings(";
        bool first = true;
        forEachSetting([&](const auto& f) {
            if (!first) out += ", ";
            first = false;
            out += std::string(f.keyword) + "=" + std::string(py::repr(objectOf(s.*f.member)));
        });
        return out + ")";
    });
}

}  // namespace parleybot::python
