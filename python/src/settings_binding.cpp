#include "settings_binding.h"

#include <string>
#include <string_view>
#include <vector>

#include "parleybot/errors.h"
#include "py_errors.h"
#include "texts.h"

namespace parleybot::python {

namespace py = pybind11;

namespace {

// One field: its Python name and its member (a text, the port or a flag).
struct Field {
    const char* name;
    std::string Settings::*text = nullptr;
    std::uint16_t Settings::*port = nullptr;
    bool Settings::*flag = nullptr;
};

// One row per field of Settings, named after it in snake case. A field added
// to Settings changes its size, which stops the build here until it has its
// row (the texts are std::string; the port and the one flag each take a
// padded slot of their own between texts).
constexpr std::size_t kTextFields = 23;
static_assert(sizeof(Settings) ==
                  kTextFields * sizeof(std::string) + 2 * alignof(std::string),
              "a field of Settings has no row in the Python settings table");

const std::vector<Field>& fields() {
    static const std::vector<Field> all{
        {"client_version", &Settings::clientVersion},
        {"registration_host", &Settings::registrationHost},
        {"members_host", &Settings::membersHost},
        {"web_port", nullptr, &Settings::webPort},
        {"login_target_url", &Settings::loginTargetUrl},
        {"signup_target_url", &Settings::signupTargetUrl},
        {"change_target_url", &Settings::changeTargetUrl},
        {"signup_email", &Settings::signupEmail},
        {"cookie_domain", &Settings::cookieDomain},
        {"brand", &Settings::brand},
        {"pstr", &Settings::pstr},
        {"signup_ml_id", &Settings::signupMlId},
        {"change_ml_id", &Settings::changeMlId},
        {"change_cookie_flags", &Settings::changeCookieFlags},
        {"snonce", &Settings::snonce},
        {"uid", &Settings::uid},
        {"mluid", &Settings::mluid},
        {"signup_recovery_answer", &Settings::signupRecoveryAnswer},
        {"change_recovery_answer", &Settings::changeRecoveryAnswer},
        {"advertise", nullptr, nullptr, &Settings::advertise},
        {"proxy", &Settings::proxy},
        {"proxy_user", &Settings::proxyUser},
        {"advertisement_address", &Settings::advertisementAddress},
        {"default_game_url", &Settings::defaultGameUrl},
        {"default_game_description", &Settings::defaultGameDescription},
    };
    return all;
}

const Field* find(std::string_view name) {
    for (const Field& f : fields())
        if (name == f.name) return &f;
    return nullptr;
}

void set(Settings& s, const Field& f, py::handle value) {
    if (f.text) {
        s.*f.text = bytesOf(value, ("the setting " + std::string(f.name)).c_str());
        return;
    }
    const std::string type = Py_TYPE(value.ptr())->tp_name;
    if (f.flag) {
        if (!PyBool_Check(value.ptr()) && !PyLong_Check(value.ptr()))
            throw WrongType(std::string("the setting ") + f.name + " takes True or False, not " + type);
        s.*f.flag = PyObject_IsTrue(value.ptr()) == 1;
        return;
    }
    if (!PyLong_Check(value.ptr()) || PyBool_Check(value.ptr()))
        throw WrongType(std::string("the setting ") + f.name + " takes an int 1..65535, not " + type);
    const long long port = PyLong_AsLongLong(value.ptr());
    if (port == -1 && PyErr_Occurred()) PyErr_Clear();
    if (port < 1 || port > 65535)
        throw InvalidArgument(std::string("the setting ") + f.name + " takes 1..65535, not " +
                              std::string(py::repr(value)));
    s.*f.port = static_cast<std::uint16_t>(port);
}

py::object get(const Settings& s, const Field& f) {
    if (f.text) return textOf(s.*f.text);
    if (f.flag) return py::bool_(s.*f.flag);
    return py::int_(s.*f.port);
}

}  // namespace

Settings settingsFrom(const py::kwargs& given) {
    Settings s;
    for (auto [key, value] : given) {
        const std::string name = py::str(key);
        const Field* f = find(name);
        if (!f) throw WrongType("unknown setting " + name + " (Settings.__fields__ lists them)");
        set(s, *f, value);
    }
    return s;
}

void bindSettings(py::module_& m) {
    py::class_<Settings> cls(m, "Settings",
                             "Every value fixed when a bot is built: the account web servers, "
                             "the form tokens, the advertisement and game defaults.");
    cls.def(py::init(&settingsFrom), "Defaults, or the fields given by keyword.");
    py::list names;
    for (const Field& f : fields()) {
        names.append(f.name);
        cls.def_property(
            f.name, [&f](const Settings& s) { return get(s, f); },
            [&f](Settings& s, py::handle v) { set(s, f, v); });
    }
    cls.attr("__fields__") = py::tuple(names);
    cls.def("__repr__", [](const Settings& s) {
        std::string out = "Settings(";
        bool first = true;
        for (const Field& f : fields()) {
            if (!first) out += ", ";
            first = false;
            out += std::string(f.name) + "=" + std::string(py::repr(get(s, f)));
        }
        return out + ")";
    });
}

}  // namespace parleybot::python
