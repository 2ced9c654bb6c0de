// What the inbound handler tests share: a session with its Io over the
// fakes, builders for the wire fields the server sends, and the table case
// "this command raises these events", listed by its name.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "control/session.h"
#include "fakes.h"
#include "inbound/handlers.h"

namespace parleybot::testing {

using Args = std::vector<EventValue>;
using Names = std::vector<std::string>;
using Handler = void (*)(Session&, const Io&, inbound::Text);

template <class Events = RecordingEvents>
struct InboundRig {
    FakeSocket socket;
    FakeHost host;
    Events events;
    Settings settings;
    std::minstd_rand random;
    Session s;
    Io io{socket, host, &events, settings, &random};
};

inline std::string sid(int a, int b, int c, int d) { return bytesOf({a, b, c, d}); }
inline std::string u16(int v) { return bytesOf({(v >> 8) & 0xFF, v & 0xFF}); }
inline std::string u24(int v) { return bytesOf({(v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF}); }
inline std::string lp16(std::string_view t) { return u16(static_cast<int>(t.size())) + std::string(t); }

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
