/*
 * Turns the rows of the member table into JSON. One template walks the methods, properties and
 * events, then the interface order, and keeps the entries whose name passes a filter. The full
 * description uses a filter that accepts everything and the lookup by name one that compares
 * names, so both replies have the same shape.
 */
#include "describe_json.h"

#include "parleybot/surface.h"

namespace parleybot::cli {

namespace {

using namespace parleybot::surface;

json argJson(const ArgInfo& a) {
    json j{{"name", a.name},
           {"type", typeName(a.type)},
           {"direction", directionName(a.direction)},
           {"optional", a.optional}};
    // The row holds the default as JSON text; parsing it gives the reply a typed value, so the
    // text -1 becomes a number and not a string. Malformed text would make parse() throw.
    if (a.optional) j["default"] = json::parse(a.defaultJson);
    j["doc"] = a.doc;
    return j;
}

json methodJson(const MethodInfo& m) {
    json args = json::array();
    for (const auto& a : m.args) args.push_back(argJson(a));
    return json{{"name", m.name}, {"result", typeName(m.result)}, {"doc", m.doc},
                {"args", std::move(args)}};
}

json propertyJson(const PropertyInfo& p) {
    return json{{"name", p.name}, {"type", typeName(p.type)}, {"doc", p.doc}};
}

json eventJson(const EventDescriptor& e) {
    json params = json::array();
    for (const auto& p : e.params)
        params.push_back(json{{"name", p.name}, {"type", typeName(p.type)}, {"doc", p.doc}});
    return json{{"name", e.name}, {"dispid", e.dispid}, {"doc", e.doc},
                {"params", std::move(params)}};
}

// Every entry whose name passes `keep`.
template <class Keep>
json described(Keep keep) {
    // Created as arrays so that a group without a match is written as [] and not null.
    json methods = json::array(), properties = json::array(), events = json::array(),
         order = json::array();
    for (const auto& m : kMethods)
        if (keep(m.name)) methods.push_back(methodJson(m));
    for (const auto& p : kProperties)
        if (keep(p.name)) properties.push_back(propertyJson(p));
    for (const auto& e : kEvents)
        if (keep(e.name)) events.push_back(eventJson(e));
    // The index counts within kProperties or kMethods, as isProperty tells; events have no place
    // in this order.
    for (const auto& member : kMemberOrder) {
        const std::string_view name = member.isProperty ? kProperties[member.index].name
                                                        : kMethods[member.index].name;
        if (keep(name)) order.push_back(name);
    }
    return json{{"methods", std::move(methods)},
                {"properties", std::move(properties)},
                {"events", std::move(events)},
                {"order", std::move(order)}};
}

}  // namespace

json describeSurface() {
    return described([](std::string_view) { return true; });
}

std::optional<json> describeName(std::string_view name) {
    json j = described([&](std::string_view n) { return n == name; });
    // The order list needs no test: its names come from the method and property tables.
    if (j["methods"].empty() && j["properties"].empty() && j["events"].empty()) return std::nullopt;
    return j;
}

}  // namespace parleybot::cli
