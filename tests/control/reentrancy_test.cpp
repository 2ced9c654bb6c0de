// The re-entrancy rule: once the session a unit arrived on has ended, no
// further handler or event runs for that unit. And a close by the peer while
// an arrival is being cut costs none of the units that arrived before it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "control_rig.h"

using namespace parleybot;
using namespace parleybot::testing;

namespace {

using Names = std::vector<std::string>;

// Every event and notice by name; at the first `actOn` its handler runs
// `action` and then writes the marker "|".
class ActingEvents : public ParleyBotEvents {
public:
    Names trace;
    std::string actOn;
    std::function<void()> action;

    // Seen by name; then the named method, which a test may override.
    void onEvent(const Event& event) override {
        seen(std::string(nameOf(event)));
        ParleyBotEvents::onEvent(event);
    }

    // What was raised after the handler that acted had returned.
    Names afterAction() const {
        for (std::size_t i = 0; i < trace.size(); ++i) {
            if (trace[i] == "|") return Names(trace.begin() + static_cast<long>(i) + 1, trace.end());
        }
        return {"(the handler never acted)"};
    }

private:
    void seen(std::string name) {
        trace.push_back(name);
        if (!action || name != actOn) return;
        std::exchange(action, nullptr)();
        trace.emplace_back("|");
    }
};

const std::string kBot = sid(9, 8, 7, 6);

// A chat session at the point where the server's next reply is awaited.
struct ChatRig : BotRig<ActingEvents> {
    ChatRig() {
        bot.Connect("chat.test", 7000, "bob", "secret", "pw");
        socket.completeConnect();
    }
    void keyAndReady() { socket.arrive(frameOf(129, bytesOf({1, 2, 3, 4, 0})) + frameOf(130, "")); }
    void welcomeOnly(std::string_view sidBytes) {
        socket.arrive(frameOf(131, bytesOf({0, 0, 0, 0, 0}) + std::string(sidBytes) + lp16("bob")));
    }
    void welcome(std::string_view sidBytes) {
        keyAndReady();
        welcomeOnly(sidBytes);
    }
    void logIn() {
        welcome(kBot);
        socket.arrive(frameOf(132, ""));
    }
};

// Alice hooks the bot into "h": a hook start whose byte 8 is 0, so the group
// start's handler runs on the same unit after the hook start's.
std::string hookStart() {
    return frameOf(1, bytesOf({0, 15, 0, 0, 0}) + sid(1, 2, 3, 4) + bytesOf({0, 10, 0}) +
                          lp16("h") + u16(3) + u16(0) + u16(5) + bytesOf({0, 1, 0, 4}) +
                          sid(0, 0, 1, 2) + bytesOf({0, 0, 1}) + kBot);
}

const std::string kTicketReply =
    "HTTP/1.1 200 OK\r\nSet-Cookie: TKT=PASSY0123; path=/;  domain=.parleychat.example;  "
    "expires=Fri, 31-Dec-2038 23:59:59 GMT\r\n\r\n<html>Welcome</html>";

// Where a unit comes from: the setup before it, then what brings it.
struct Stimulus {
    const char* name;
    std::function<void(ChatRig&)> before;
    std::function<void(ChatRig&)> bring;
};

const Stimulus kStimuli[] = {
    {"a hook start to the logged-in bot", [](ChatRig& r) { r.logIn(); },
     [](ChatRig& r) { r.socket.arrive(hookStart()); }},
    {"the identity request", [](ChatRig& r) { r.welcome(kBot); },
     [](ChatRig& r) { r.socket.arrive(frameOf(132, "")); }},
    {"a welcome with a zero SID", [](ChatRig& r) { r.keyAndReady(); },
     [](ChatRig& r) { r.welcomeOnly(bytesOf({0, 0, 0, 0})); }},
    {"a frame header whose payload has not all come", [](ChatRig&) {},
     [](ChatRig& r) { r.socket.arrive(frameOf(1, "0123456789").substr(0, 8)); }},
    {"the passy reply", [](ChatRig& r) {
         r.bot.accountRetrievePassy("bob", "secret");
         r.socket.completeConnect();
     },
     [](ChatRig& r) { r.socket.arrive(kTicketReply); }},
    {"the sign-up reply", [](ChatRig& r) {
         r.bot.accountSignup("bob", "secret");
         r.socket.completeConnect();
     },
     [](ChatRig& r) { r.socket.arrive("HTTP/1.1 200 OK\r\n\r\nYou Made It!"); }},
    {"the close after a decided sign-up", [](ChatRig& r) {
         r.bot.accountSignup("bob", "secret");
         r.socket.completeConnect();
         r.socket.arrive("HTTP/1.1 200 OK\r\n\r\nYou Made It!");
     },
     [](ChatRig& r) { r.socket.dropByPeer(); }},
};

const Stimulus& stimulus(std::string_view name) {
    for (const auto& s : kStimuli) {
        if (name == s.name) return s;
    }
    throw std::invalid_argument(std::string(name));
}

struct Action {
    const char* name;
    std::function<void(ChatRig&)> run;
};

const Action kActions[] = {
    {"Disconnect", [](ChatRig& r) { r.bot.Disconnect(); }},
    {"Connect", [](ChatRig& r) { r.bot.Connect("other.test", 7001, "carol", "x", "pw2"); }},
    {"an account method", [](ChatRig& r) { r.bot.accountRetrievePassy("carol", "x"); }},
};

}  // namespace

// For each unit, the event whose handler ends the session and the event the
// unit raises after it when the handler does nothing.
TEST(Reentrancy, NothingOfAUnitRunsOnceAHandlerEndedItsSession) {
    struct Case {
        const char* stimulus;
        const char* actOn;
        const char* follows;
    } cases[] = {
        {"a hook start to the logged-in bot", "cmdIn", "grpHookStart"},
        {"a hook start to the logged-in bot", "grpHookStart", "grpStarted"},
        {"a hook start to the logged-in bot", "cmdSplitgotLength", "cmdIn"},
        {"the identity request", "Changestatus", "Connected"},
        {"the identity request", "Connected", "loginDone"},
        {"a welcome with a zero SID", "Changestatus", "loginDone"},
        {"a frame header whose payload has not all come", "cmdSplitin", "cmdSplitgotLength"},
        {"a frame header whose payload has not all come", "cmdSplitgotLength", "cmdSplitProgress"},
        {"the passy reply", "AccountPassword", "webFlowDone"},
        {"the sign-up reply", "accountSignedUp", "Changestatus"},
        {"the close after a decided sign-up", "webFlowDone", "Changestatus"},
    };
    for (const auto& c : cases) {
        const Stimulus& unit = stimulus(c.stimulus);
        {
            SCOPED_TRACE(std::string(c.stimulus) + ", " + c.actOn + ": nothing done");
            ChatRig r;
            unit.before(r);
            r.events.trace.clear();
            r.events.actOn = c.actOn;
            r.events.action = [] {};
            unit.bring(r);
            const Names after = r.events.afterAction();
            EXPECT_NE(std::find(after.begin(), after.end(), c.follows), after.end())
                << ::testing::PrintToString(r.events.trace);
        }
        for (const auto& action : kActions) {
            SCOPED_TRACE(std::string(c.stimulus) + ", " + c.actOn + ": " + action.name);
            ChatRig r;
            unit.before(r);
            r.events.trace.clear();
            r.events.actOn = c.actOn;
            r.events.action = [&] { action.run(r); };
            unit.bring(r);
            EXPECT_EQ(r.events.afterAction(), Names{}) << ::testing::PrintToString(r.events.trace);
            EXPECT_FALSE(r.bot.Connected());
            EXPECT_TRUE(r.host.diagnostics.empty());
        }
    }
}

// A session the host ends in a yield (its loop runs a Disconnect) ends the
// unit there too; a session the unit's own code moves on (the passy reply
// going on to the chat server) does not.
TEST(Reentrancy, AYieldThatEndsTheSessionEndsTheUnitThere) {
    ChatRig r;
    r.welcome(kBot);
    r.events.trace.clear();
    r.host.duringYield = [&] {
        r.bot.Disconnect();
        return false;
    };
    r.socket.arrive(frameOf(132, ""));
    EXPECT_EQ(r.events.trace,
              (Names{"cmdSplitin", "cmdSplitgotLength", "cmdIn", "Changestatus", "Changestatus"}))
        << "Setting Identity, then Disconnect's Socket Closed; no Connected";
    EXPECT_EQ(r.bot.status(), "Socket Closed");

    ChatRig fetch;
    fetch.bot.Connect("chat.test", 7000, "bob", "secret", "");  // no passy: fetched first
    fetch.socket.completeConnect();
    fetch.events.trace.clear();
    fetch.socket.arrive(kTicketReply);
    EXPECT_EQ(fetch.events.trace, (Names{"webFlowDone", "Changestatus"}));
    EXPECT_EQ(fetch.bot.status(), "Waiting for Server reply");
    EXPECT_EQ(fetch.socket.connects.back().host, "chat.test");
}

// The peer closes inside a yield of the arrival's cutting: every unit that
// arrived whole before the close is handed on once, then the session ends.
TEST(Reentrancy, APeerCloseInsideAnArrivalCostsNoUnitThatCameBeforeIt) {
    const std::string big = frameOf(1, std::string(250, 'x'));  // yields once per byte
    const std::string a = frameOf(1, "aa"), b = frameOf(1, "bbb"), c = frameOf(1, "cccc");
    const std::string partial = frameOf(1, "dddddd").substr(0, 7);
    struct Case {
        const char* what;
        std::string chunk;
        std::function<void(ChatRig&)> inTheFirstYield;
        Names units;  // cmdIn sizes, as texts
        std::string status;
    } cases[] = {
        {"close in the long unit's yield", big + a + b + partial,
         [](ChatRig& r) { r.socket.dropByPeer(); }, {"255", "7", "8"}, "Socket Closed"},
        {"close in the yield after the key's answer is sent",
         frameOf(129, bytesOf({1, 2, 3, 4, 0})) + a + partial,
         [](ChatRig& r) { r.socket.dropByPeer(); }, {"10", "7"}, "Socket Closed"},
        {"more bytes, then the close, in one yield", big + a,
         [&](ChatRig& r) {
             r.socket.arrive(b + c);
             r.socket.dropByPeer();
         },
         {"255", "7", "8", "9"}, "Socket Closed"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        ChatRig r;
        Names units;
        struct Sizes : ActingEvents {
            Names* units;
            void cmdIn(Text incomingdata) override {
                units->push_back(std::to_string(incomingdata.size()));
            }
        };
        Sizes sizes;
        sizes.units = &units;
        r.bot.setEvents(&sizes);
        bool first = true;
        r.host.duringYield = [&] {
            if (first) k.inTheFirstYield(r);
            first = false;
            return false;
        };
        r.socket.arrive(k.chunk);
        EXPECT_EQ(units, k.units);
        EXPECT_EQ(r.bot.status(), k.status);
        EXPECT_FALSE(r.bot.Connected());
        EXPECT_TRUE((r.framer().buffered() == 0)) << "the partial frame went with the session";
        EXPECT_FALSE(r.closeDeferred());
    }
}

// The close is for the session it came on: a unit whose handler reconnects
// before the cutting ends takes that close with the old session.
TEST(Reentrancy, AReconnectBeforeTheCuttingEndsTakesTheCloseWithTheOldSession) {
    ChatRig r;
    const std::string big = frameOf(1, std::string(250, 'x'));
    r.host.duringYield = [&] {
        r.socket.dropByPeer();
        return false;
    };
    int seen = 0;
    struct Reconnecting : ActingEvents {
        std::function<void()> onSecond;
        int* seen;
        void cmdIn(Text) override {
            if (++*seen == 2) onSecond();
        }
    } events;
    events.seen = &seen;
    events.onSecond = [&] { r.bot.Connect("other.test", 7001, "bob", "secret", "pw"); };
    r.bot.setEvents(&events);
    r.socket.arrive(big + frameOf(1, "a") + frameOf(1, "b"));
    EXPECT_EQ(seen, 2) << "the third unit belonged to the session the Connect ended";
    EXPECT_EQ(r.bot.status(), "Waiting for Server reply");
    EXPECT_EQ(r.socket.connects.back().host, "other.test");
}
