// The published records as Python classes with the published field names:
// sidNo, userRef, groupParam, Group, User, roomList, Entity, LocatedUser.
// Text fields are byte strings (texts.h); a record is built empty or from
// keyword arguments named after its fields, and compares by value.
#pragma once

#include <pybind11/pybind11.h>

namespace parleybot::python {

void bindRecords(pybind11::module_& m);

}  // namespace parleybot::python
