// What the inbound handler tests share: a session with its Io over the
// fakes (the wire field builders come with them), the room event frame, and
// the table case "this command raises these events", listed by its name.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "control_rig.h"
#include "inbound/handlers.h"

namespace parleybot::testing {

using Args = std::vector<EventValue>;
using Names = std::vector<std::string>;
using Handler = void (*)(Session&, const Io&, inbound::Text);

// The handlers run on a bare session, with no control around it.
template <class Events = RecordingEvents>
using InboundRig = SessionRig<Events>;

// 0 15 0 [room] [subject] 0 sub [body], in a frame.
inline std::string roomEvent(int room, const std::string& subject, int sub,
                             const std::string& body) {
    return frameOf(1, bytesOf({0, 15, 0}) + u16(room) + subject + bytesOf({0, sub}) + body);
}

// A row of a parameterized table: ctest and failure messages show its name
// (not a dump of its bytes), and the name generator below names the case.
struct NamedCase {
    const char* name;
};
inline std::ostream& operator<<(std::ostream& os, const NamedCase& c) { return os << c.name; }

struct ByName {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return info.param.name;
    }
};

// A command handed to one handler, and the events it raises in order with
// the arguments of each.
struct HandlerCase : NamedCase {
    Handler handle;
    std::string command;
    Names names;
    std::vector<Args> args;
};

template <class Rig>
void expectRaised(Rig& r, const HandlerCase& c) {
    c.handle(r.s, r.io, c.command);
    ASSERT_EQ(r.events.names(), c.names);
    ASSERT_EQ(r.events.events.size(), c.args.size());
    for (std::size_t i = 0; i < c.args.size(); ++i) EXPECT_EQ(r.events.events[i].args, c.args[i]);
}

}  // namespace parleybot::testing
