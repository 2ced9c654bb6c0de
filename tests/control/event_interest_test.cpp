// What a sink hears: a class of handlers hears the events whose methods it
// overrides, and the control builds no other for it. Nothing a handler can
// see may change for that: the calls it gets, their values and order, and
// what the stream does around them are those of a sink that hears all.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "control_rig.h"
#include "logged_in_seed.h"

namespace parleybot::testing {
namespace {

using Id = DispatchId;

struct TalkOnly : ParleyBotEvents {
    void actTalking(Text, Text, Text, Text) override {}
};
struct TalkAndIn : TalkOnly {
    void cmdIn(Text) override {}
};
struct Generic : ParleyBotEvents {
    void onEvent(const Event&) override {}
    void actTalking(Text, Text, Text, Text) override {}
};
struct Overloaded : ParleyBotEvents {
    void idAVloaded(int) {}
};
struct Hidden : ParleyBotEvents {
private:
    void cmdIn(Text) override {}
};
struct Nothing : ParleyBotEvents {};

TEST(EventInterest, AClassHearsTheEventsWhoseMethodsItDeclares) {
    struct Case {
        const char* name;
        EventInterest got, want;
    } cases[] = {
        {"one override", interestOf<TalkOnly>(), EventInterest::none().with(Id::actTalking)},
        {"and its base's", interestOf<TalkAndIn>(),
         EventInterest::none().with(Id::actTalking).with(Id::cmdIn)},
        {"its own onEvent", interestOf<Generic>(), EventInterest::all()},
        // Declared again in another form: taken as its own, so heard.
        {"an overload", interestOf<Overloaded>(), EventInterest::none().with(Id::idAVloaded)},
        {"a private override", interestOf<Hidden>(), EventInterest::none().with(Id::cmdIn)},
        {"none", interestOf<Nothing>(), EventInterest::none()},
    };
    for (const Case& c : cases) EXPECT_TRUE(c.got == c.want) << c.name;
    for (const EventInfo& e : kEventTable) {
        EXPECT_TRUE(EventInterest::all().hears(e.id)) << e.name;
        EXPECT_FALSE(EventInterest::none().hears(e.id)) << e.name;
    }
}

// Every call a handler gets, as text: the event's name and its arguments.
using Calls = std::vector<std::string>;

// Hears two events of the many the stream raises.
struct Listener : ParleyBotEvents {
    Calls calls;
    void actTalking(Text from, Text to, Text message, Text gesture) override {
        calls.push_back("talk " + std::string(from) + "|" + std::string(to) + "|" +
                        std::string(message) + "|" + std::string(gesture));
    }
    void idAVloaded(Text from, std::int16_t number, Text data) override {
        calls.push_back("avatar " + std::string(from) + " " + std::to_string(number) + " " +
                        std::to_string(data.size()) + " " + std::string(data.substr(0, 8)));
    }
};
// And one of the split events: the framer then raises them.
struct ProgressListener : Listener {
    void cmdSplitProgress(std::int32_t current, std::int32_t total) override {
        calls.push_back("progress " + std::to_string(current) + " " + std::to_string(total));
    }
};
// Overrides more than the class it is given as.
struct LoudListener : Listener {
    void cmdIn(Text data) override { calls.push_back("in " + std::to_string(data.size())); }
};

constexpr int kRoom = 7;

std::string talkFrame(int a, int b, const std::string& message) {
    return frameOf(1, bytesOf({0, 15, 0}) + u16(kRoom) + sid(a, b, a, b) + bytesOf({0, 17}) +
                          sid(1, 2, 3, 4) + bytesOf({0, 0}) + lp16(message) +
                          bytesOf({0, 0, 0, 0, 3}) + "ok");
}
// A long frame (cut from many chunks, held apart from the rest).
std::string avatarFrame() {
    std::string data(60000, 'a');
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + i % 26);
    std::string payload = bytesOf({0, 15, 0}) + u16(kRoom) + sid(9, 9, 9, 9) +
                          bytesOf({0, 21, 0, 3, 0, 0}) + lp16(data);
    payload.resize(100000, 'x');
    return frameOf(1, payload);
}

// Talks from two senders in turn (the SID texts are kept per field), a long
// frame, a single byte, three times.
std::string mixedStream() {
    std::string stream;
    for (int i = 0; i < 3; ++i) {
        stream += talkFrame(9, 9, "hello " + std::to_string(i)) + talkFrame(5, 6, "there");
        stream += avatarFrame() + bytesOf({128}) + talkFrame(9, 9, "");
    }
    return stream;
}

// A logged-in control handing the stream in chunks of `size` to `events`,
// given as the class `Given`, or as an EventSink that hears every event.
template <class Given>
Calls heardThrough(Given& events, bool asEverySink, std::size_t size) {
    BotRig<RecordingEvents> rig;
    seedLoggedIn(rig.bot, LoggedInSeed{.roomCount = kRoom});
    if (asEverySink) {
        rig.bot.setEvents(static_cast<EventSink*>(&events));
    } else {
        rig.bot.setEvents(&events);
    }
    const std::string stream = mixedStream();
    for (std::size_t at = 0; at < stream.size(); at += size) rig.socket.arrive(stream.substr(at, size));
    rig.bot.setEvents(nullptr);
    return events.calls;
}

template <class Handlers>
void expectHeardAsByEverySink() {
    for (const std::size_t size : {1, 61, 1024, 65536}) {
        SCOPED_TRACE(size);
        Handlers wide, narrow;
        const Calls all = heardThrough(wide, true, size);
        EXPECT_EQ(heardThrough(narrow, false, size), all);
        EXPECT_EQ(std::count(all.begin(), all.end(), "talk 9 9 9 9|1 2 3 4|hello 0|\x03ok"), 1);
        EXPECT_EQ(std::count(all.begin(), all.end(), "talk 5 6 5 6|1 2 3 4|there|\x03ok"), 3);
        EXPECT_EQ(std::count(all.begin(), all.end(), "avatar 9 9 9 9 3 60000 abcdefgh"), 3);
    }
}

TEST(EventInterest, HandlersHearWhatASinkOfEveryEventWouldGiveThem) {
    expectHeardAsByEverySink<Listener>();
    expectHeardAsByEverySink<ProgressListener>();
}

// Given as the class it derives from, an object still hears its own class's
// overrides: what that class overrides cannot be known from the pointer.
TEST(EventInterest, AnObjectOfAFurtherClassHearsItsOwnOverrides) {
    LoudListener loud;
    Listener& asBase = loud;
    const Calls got = heardThrough(asBase, false, 4096);
    EXPECT_EQ(std::count_if(got.begin(), got.end(),
                            [](const std::string& c) { return c.rfind("in ", 0) == 0; }),
              3 * 5);
}

// A class that gives itself to its own control while it is being built:
// the object is then still of that class, and becomes one of the class
// derived from it once built, which overrides more.
struct SelfListening : Listener {
    FakeSocket socket;
    FakeHost host;
    ParleyBot bot{socket, host, this};
};
struct LouderSelfListening : SelfListening {
    void cmdIn(Text data) override { calls.push_back("in " + std::to_string(data.size())); }
};

TEST(EventInterest, AnObjectBuiltAsAFurtherClassHearsThatClassOnceBuilt) {
    LouderSelfListening loud;
    seedLoggedIn(loud.bot, LoggedInSeed{.roomCount = kRoom});
    const std::string talk = talkFrame(9, 9, "hi");
    loud.socket.arrive(talk);
    EXPECT_EQ(loud.calls, (Calls{"in " + std::to_string(talk.size()), "talk 9 9 9 9|1 2 3 4|hi|\x03ok"}));
}

// A sink of its own hears only the events it asks for, and the notices.
TEST(EventInterest, AnyEventSinkCanAskForSomeEventsOnly) {
    BotRig<RecordingEvents> rig;
    rig.bot.setEvents(&rig.events, EventInterest::none().with(Id::Changestatus));
    rig.bot.Connect("chat.test", 7000, "bob", "secret", "pw");
    rig.socket.completeConnect();
    rig.socket.arrive(frameOf(1, "xyz"));
    EXPECT_GT(rig.events.count(Id::Changestatus), 0u);
    EXPECT_EQ(rig.events.count(Id::cmdIn), 0u);
    EXPECT_EQ(rig.events.count(Id::cmdSplitgotLength), 0u);
    EXPECT_EQ(rig.events.names(), std::vector<std::string>(rig.events.count(Id::Changestatus), "Changestatus"));
}

}  // namespace
}  // namespace parleybot::testing
