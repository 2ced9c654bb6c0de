// What a Python recording and replay share with the C++ ones, so both write
// and compare one format (docs/recording.md): the secret scrubber, the
// command names of outbound frames, the frame comparison and the decoded
// view of a frame, and the guest-name generator's seed; and, for tests, the
// C++ Cassette's reading of a file.
#pragma once

#include <pybind11/pybind11.h>

namespace parleybot::python {

void bindReplay(pybind11::module_& m);

}  // namespace parleybot::python
