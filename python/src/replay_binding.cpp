/*
 * Gives Python the C++ recording and replay helpers as module constants, free functions and one
 * class. Frames cross as Python bytes, so no text decoding touches them: each lambda copies them
 * into a std::string, calls the helper and hands back its result. SecretScrubber is the part that
 * keeps state between calls, so the secrets have to be added before the bytes that may hold them
 * are scrubbed.
 */
#include "replay_binding.h"

#include <string>

#include "parleybot/guest_names.h"
#include "parleybot/testing/cassette.h"
#include "record/recording_file.h"
#include "record/secret_scrub.h"
#include "record/wire_names.h"
#include "replay/frame_compare.h"

namespace parleybot::python {

namespace py = pybind11;

namespace {

// Returned as a plain std::string, the result would be decoded by pybind11 as UTF-8, which fails
// on bytes that are not valid UTF-8.
py::bytes bytesOf(const std::string& bytes) { return py::bytes(bytes); }

}  // namespace

void bindReplay(py::module_& m) {
    m.attr("recording_format") = std::string(record::kRecordingFormat);
    m.attr("recording_version") = record::kRecordingVersion;
    m.attr("secret_placeholder") = std::string(record::kSecretPlaceholder);
    m.def("seed_guest_names", &seedGuestNames, py::arg("seed"),
          "Starts the process's guest-suffix generator afresh from the seed.");
    m.def("command_name", [](const py::bytes& frame) { return record::commandName(std::string(frame)); },
          "The command an outbound chat frame carries, as a recording names it.");
    m.def("same_frame", [](const py::bytes& recorded, const py::bytes& sent) {
        return replay::sameFrame(std::string(recorded), std::string(sent));
    }, "Whether the bot's frame matches the recorded one (sequence byte aside; the login frame field by field).");
    m.def("describe_frame", [](const py::bytes& frame) { return replay::describeFrame(std::string(frame)); },
          "A frame for a person: the command's name, the length and the bytes.");
    // The Cassette is built only for what its constructor does and is destroyed at once, so Python
    // gets None when the file loads.
    m.def("cpp_reads_recording", [](const std::string& path) { testing::Cassette cassette(path); },
          py::arg("path"),
          "Loads a recording with the C++ Cassette (which seeds the guest names from it); raises "
          "parleybot.Error for a file it refuses. For tests of the shared format.");
    py::class_<record::SecretScrubber>(m, "SecretScrubber",
                                       "Replaces secrets, in every form the wire carries them, by the placeholder.")
        .def(py::init<>())
        .def("add", [](record::SecretScrubber& s, const py::bytes& secret) { s.add(std::string(secret)); })
        .def("scrub", [](record::SecretScrubber& s, const py::bytes& bytes) { return bytesOf(s.scrub(std::string(bytes))); })
        .def("scrub_frame", [](record::SecretScrubber& s, const py::bytes& frame) {
            return bytesOf(s.scrubFrame(std::string(frame)));
        });
}

}  // namespace parleybot::python
