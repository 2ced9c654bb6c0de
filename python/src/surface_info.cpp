// The descriptor table (parleybot/surface.h) as plain Python data, for the
// package's event table, its type stubs and its tests:
//   surface() -> {"methods": [...], "properties": [...], "events": [...]}
// with each method as (name, result type, doc, [(arg, type, direction,
// optional, default as JSON, doc), ...]), each property as (name, type,
// doc) and each event as (dispatch id, name, doc, [(param, type, doc), ...]).
#include "surface_info.h"

#include <string_view>

#include "parleybot/surface.h"

namespace parleybot::python {

namespace py = pybind11;

namespace {

py::str str(std::string_view s) { return py::str(s.data(), s.size()); }

py::list methods() {
    py::list out;
    for (const auto& m : surface::kMethods) {
        py::list args;
        for (const auto& a : m.args)
            args.append(py::make_tuple(str(a.name), str(surface::typeName(a.type)),
                                       str(surface::directionName(a.direction)), a.optional,
                                       str(a.defaultJson), str(a.doc)));
        out.append(py::make_tuple(str(m.name), str(surface::typeName(m.result)), str(m.doc), args));
    }
    return out;
}

py::list properties() {
    py::list out;
    for (const auto& p : surface::kProperties)
        out.append(py::make_tuple(str(p.name), str(surface::typeName(p.type)), str(p.doc)));
    return out;
}

py::list events() {
    py::list out;
    for (const auto& e : surface::kEvents) {
        py::list params;
        for (const auto& p : e.params)
            params.append(py::make_tuple(str(p.name), str(surface::typeName(p.type)), str(p.doc)));
        out.append(py::make_tuple(e.dispid, str(e.name), str(e.doc), params));
    }
    return out;
}

}  // namespace

void bindSurfaceInfo(py::module_& m) {
    m.def("surface", [] {
        py::dict d;
        d["methods"] = methods();
        d["properties"] = properties();
        d["events"] = events();
        return d;
    }, "The published surface as the descriptor table gives it.");
}

}  // namespace parleybot::python
