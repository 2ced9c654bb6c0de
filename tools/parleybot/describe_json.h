// The member table (parleybot/surface.h) as JSON: the reply to `describe`.
//
//   {"methods":[{"name","result","doc","args":[{"name","type","direction",
//                 "optional","default"(only when optional),"doc"}]}],
//    "properties":[{"name","type","doc"}],
//    "events":[{"name","dispid","doc","params":[{"name","type","doc"}]}],
//    "order":[every method and property name, in interface order]}
//
// The shape is part of the protocol (the README describes it): fields are
// only ever added.
#pragma once

#include <string_view>

#include "json_values.h"

namespace parleybot::cli {

json describeSurface();
// The same shape, holding only the entries named `name` ("Connected" is a
// property and an event); nullopt when there is none.
std::optional<json> describeName(std::string_view name);

}  // namespace parleybot::cli
