// The host protocol's dispatch, one request line at a time, over a fake
// socket: nesting limits, ids echoed as they came, the call/get rule, the
// argument named in an error, Booleans, subscribe and describe.
#include "parleybot/protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parleybot/call_args.h"
#include "fakes.h"
#include "parleybot/json_scan.h"

namespace parleybot::cli {
namespace {

using testing::FakeHost;
using testing::FakeSocket;

struct HostRig {
    FakeSocket socket;
    FakeHost host;
    ParleyBot bot{socket, host, nullptr, Settings{}};
    Subscription subscription;
    HostSession session{bot, subscription};

    std::string answer(std::string_view line) { return answerRequest(session, line); }
    json reply(std::string_view line) { return json::parse(answer(line)); }
};

std::string nested(std::size_t depth, std::string_view inner = "1") {
    return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
}

// The limit counts the request object as level 1.
TEST(HostDispatch, JsonNestedBeyondTheLimitIsRefusedAtAnyPosition) {
    struct Case {
        std::string line;
        bool refused;
        std::string id;  // the id as the reply starts with it
    };
    const std::size_t inside = kMaxJsonDepth - 1;  // arrays that still fit inside the object
    const std::vector<Case> cases = {
        {R"({"id":)" + nested(100000) + R"(,"get":"status"})", true, "null"},
        {R"({"id":5,"call":"actTalk","args":)" + nested(100000) + "}", true, "5"},
        {R"({"get":"status","id":6,"x":)" + nested(100000, R"({"a":{"b":[]}})") + "}", true, "6"},
        {std::string(100000, '{'), true, "null"},
        {std::string(100000, '['), true, "null"},
        {R"({"id":7,"x":)" + nested(inside + 1) + R"(,"get":"status"})", true, "7"},
        {R"({"id":)" + nested(inside) + R"(,"get":"status"})", false, nested(inside)},
        // Brackets inside strings are text, not levels.
        {R"({"id":")" + std::string(100000, '[') + R"(","get":"status"})", false,
         "\"" + std::string(100000, '[') + "\""},
    };
    HostRig rig;
    for (const auto& c : cases) {
        const std::string text = rig.answer(c.line);
        const std::string head = text.substr(0, 80);
        EXPECT_EQ(text.rfind("{\"id\":" + c.id + ",", 0), 0u) << head;
        const json reply = json::parse(text);
        if (c.refused) {
            ASSERT_TRUE(reply.contains("error")) << head;
            EXPECT_EQ(reply["error"]["type"], "bad-request") << head;
            EXPECT_NE(reply["error"]["message"].get<std::string>().find("nested deeper than"),
                      std::string::npos)
                << head;
        } else {
            EXPECT_EQ(reply["result"], "") << head;
        }
        // And the next request is answered as ever.
        EXPECT_EQ(rig.reply(R"({"id":1,"get":"sidMine"})")["result"], "0 0 0 0");
    }
}

TEST(HostDispatch, TheIdComesBackExactlyAsItWasSent) {
    struct Case {
        std::string request;  // the line, with ID where the id goes
        std::string id;       // what the reply's id must read
    };
    const std::vector<Case> cases = {
        {R"({"id":ID,"get":"status"})", "123456789012345678901234567890"},
        {R"({"id":ID,"get":"status"})", "-18446744073709551617"},
        {R"({"id":ID,"get":"status"})", "1.50"},
        {R"({"id":ID,"get":"status"})", "1e400"},
        {R"({"id":ID,"get":"status"})", "-1.5E-400"},
        {R"({"id":ID,"get":"status"})", "-0"},
        {R"({"id":ID,"get":"status"})", R"("k")"},
        {R"({"id":ID,"get":"status"})", R"("\u00e9 \"q\"")"},
        {R"({"id":ID,"get":"status"})", R"({"a":[1,{"id":2}],"b":null})"},
        {R"({"id":ID,"get":"status"})", "[1,2]"},
        {R"({"id":ID,"get":"status"})", "true"},
        {R"({"id":ID,"get":"status"})", "null"},
        {R"({"get":"status","id":ID})", "98765432109876543210"},
        {R"({"id":ID,"call":"nosuch"})", "340282366920938463463374607431768211456"},
        {R"({"id":ID,"call":"actTalk","args":[1,2]})", "77777777777777777777"},
    };
    HostRig rig;
    for (const auto& c : cases) {
        std::string line = c.request;
        line.replace(line.find("ID"), 2, c.id);
        const std::string text = rig.answer(line);
        const std::string head = "{\"id\":" + c.id + ",";
        ASSERT_EQ(text.rfind(head, 0), 0u) << line << " -> " << text;
        // The rest is the reply's own fields (1e400 is JSON, though not to
        // the library the test reads with).
        EXPECT_TRUE(json::accept("{" + text.substr(head.size()))) << text;
    }

    struct Other {
        std::string line;
        std::string id;
    };
    const std::vector<Other> others = {
        {R"({ "id" :  42  , "get":"status"})", "42"},  // blanks around it left out
        {R"({"\u0069d":43,"get":"status"})", "43"},     // an escaped key is the same key
        {R"({"x":{"id":5},"get":"status"})", "null"},   // only the request's own id
        {R"({"get":"status"})", "null"},
        {R"({"id":44,"get":"status")", "null"},         // not JSON
        {"not json", "null"},
        // The JSON library stops reading at a NUL byte: that id is none.
        {std::string("{\"id\":12\0\x0bS,\"get\":\"status\"}", 27), "null"},
    };
    for (const auto& c : others) {
        const std::string text = rig.answer(c.line);
        EXPECT_EQ(text.rfind("{\"id\":" + c.id + ",", 0), 0u) << c.line << " -> " << text;
        EXPECT_TRUE(json::accept(text)) << text;
    }
}

// One rule: "call" is for methods and "get" for property reads, each refused
// for the other kind with a message that says which to use.
TEST(HostDispatch, RequestsNameTheirMemberAndTheFirstBadArgument) {
    struct Case {
        std::string line;
        std::string type;     // "" for a result
        std::string message;  // a part of the error message
    };
    const std::vector<Case> cases = {
        {R"({"id":1,"call":"status"})", "bad-request", R"(read it with {"get":"status"})"},
        {R"({"id":1,"call":"Connected","args":[]})", "bad-request", "is a property"},
        {R"({"id":1,"get":"actTalk"})", "bad-request", R"(call it with {"call":"actTalk")"},
        {R"({"id":1,"get":"status","args":[]})", "bad-request", "takes no \"args\""},
        {R"({"id":1,"get":"nosuch"})", "bad-request", R"(unknown property: "nosuch")"},
        {R"({"id":1,"call":"nosuch"})", "bad-request", R"(unknown method: "nosuch")"},
        // A name is shown whole, escaped, whatever it holds.
        {R"({"id":1,"call":"actTalk\u0000tail"})", "bad-request", R"(unknown method: "actTalk\u0000tail")"},
        {R"({"id":1,"get":"sid\u0000Mine"})", "bad-request", R"(unknown property: "sid\u0000Mine")"},
        {R"({"id":1,"describe":"act\u0000Talk"})", "bad-request", R"(nothing is named "act\u0000Talk")"},
        {R"({"id":1,"subscribe":["roomChange\u0000x"]})", "bad-request", R"(not an event: "roomChange\u0000x")"},
        {R"({"id":1,"call":"actTalk","args":[1,2]})", "bad-request", "argument 1 (Msg)"},
        {R"({"id":1,"call":"actTalk","args":["hi",2]})", "bad-request", "argument 2 (Gest)"},
        {R"({"id":1,"call":"actTalk","args":["hi","",5]})", "bad-request", "argument 3 (sidTo)"},
        {R"({"id":1,"call":"vpString","args":[1,2,"x"]})", "bad-request", "argument 2"},
        {R"({"id":1,"call":"vpString","args":[1,"x","yes"]})", "bad-request", "argument 3"},
        {R"({"id":1,"call":"actTalk"})", "bad-request", "missing argument 1 (Msg)"},
        {R"({"id":1,"call":"actTalk","get":"status"})", "bad-request", "exactly one of"},
        {R"({"id":1,"call":"vpString","args":[1,"x",true]})", "", ""},
        {R"({"id":1,"get":"status"})", "", ""},
    };
    HostRig rig;
    for (const auto& c : cases) {
        const json reply = rig.reply(c.line);
        if (c.type.empty()) {
            EXPECT_TRUE(reply.contains("result")) << c.line << " -> " << reply.dump();
            continue;
        }
        ASSERT_TRUE(reply.contains("error")) << c.line << " -> " << reply.dump();
        EXPECT_EQ(reply["error"]["type"], c.type) << c.line;
        EXPECT_NE(reply["error"]["message"].get<std::string>().find(c.message), std::string::npos)
            << c.line << " -> " << reply.dump();
    }
}

// Every Boolean argument of the member table, and actBubble's status, takes
// true and false.
TEST(HostDispatch, BooleanArgumentsTakeTrueAndFalseEverywhere) {
    std::size_t seen = 0;
    for (const auto& method : surface::kMethods) {
        for (std::size_t i = 0; i < method.args.size(); ++i) {
            const auto type = method.args[i].type;
            if (type != surface::Type::Boolean && type != surface::Type::Tristate) continue;
            ++seen;
            struct Case {
                json value;
                int expected;
            };
            const std::vector<Case> cases = {{true, -1}, {false, 0}, {-1, -1}, {0, 0}};
            for (const auto& c : cases) {
                // Only argument i is read; the ones before it merely fill
                // their places (required ones with a placeholder).
                json padded = json::array();
                for (std::size_t k = 0; k < method.args.size(); ++k)
                    padded.push_back(method.args[k].optional ? json(nullptr) : json(0));
                padded[i] = c.value;
                try {
                    const Args args(padded, method);
                    const int read = type == surface::Type::Boolean ? (args.boolean(i) ? -1 : 0)
                                                                    : args.tristate(i);
                    EXPECT_EQ(read, c.expected) << method.name << " " << args.what(i) << " "
                                                << c.value.dump();
                } catch (const std::exception& e) {
                    ADD_FAILURE() << method.name << " argument " << i + 1 << " " << c.value.dump()
                                  << ": " << e.what();
                }
            }
        }
    }
    EXPECT_GT(seen, 5u);
}

// actBubble: true is -1 (on), false is 0 (off), any other number nothing.
TEST(HostDispatch, ActBubbleReadsTrueAsOnAndFalseAsOff) {
    const auto sent = [](std::string_view args) {
        HostRig rig;
        rig.socket.forceConnected();
        const json reply =
            rig.reply(R"({"id":1,"call":"actBubble","args":)" + std::string(args) + "}");
        EXPECT_TRUE(reply.contains("result")) << args << " -> " << reply.dump();
        return rig.socket.sent;
    };
    const auto on = sent("[-1]"), off = sent("[0]");
    ASSERT_EQ(on.size(), 1u);
    ASSERT_EQ(off.size(), 1u);
    EXPECT_NE(on, off);
    struct Case {
        std::string args;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"[true]", on}, {"[false]", off}, {"[true,\"\",\"\"]", on}, {"[1]", {}}, {"[5]", {}},
        {"[-2]", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(sent(c.args), c.expected) << c.args;
}

TEST(HostDispatch, SubscribePicksTheEventsPrinted) {
    HostRig rig;
    std::vector<std::string> printed;
    JsonEvents events([&](const json& line) { printed.push_back(line["event"]); },
                      rig.subscription);
    const auto raiseAll = [&] {
        printed.clear();
        for (const auto& e : kEventTable) events.raised(EventRecord{e.id, {}});
        return printed;
    };
    EXPECT_EQ(raiseAll().size(), kEventTable.size());  // all, until a subscribe

    struct Case {
        std::string subscribe;
        bool accepted;
        std::vector<std::string> printed;  // after the request
    };
    const std::vector<Case> cases = {
        {R"(["actTalking","roomChange"])", true, {"roomChange", "actTalking"}},
        {R"(["nosuch"])", false, {"roomChange", "actTalking"}},  // unchanged
        {R"(["actTalking",5])", false, {"roomChange", "actTalking"}},
        {R"("some")", false, {"roomChange", "actTalking"}},
        {R"([])", true, {}},
        {R"(["Connected"])", true, {"Connected"}},
    };
    for (const auto& c : cases) {
        const json reply = rig.reply(R"({"id":1,"subscribe":)" + c.subscribe + "}");
        EXPECT_EQ(reply.contains("result"), c.accepted) << c.subscribe << " -> " << reply.dump();
        const json expected = c.accepted ? json(c.printed) : json("bad-request");
        EXPECT_EQ(c.accepted ? reply["result"] : reply["error"]["type"], expected) << c.subscribe;
        EXPECT_EQ(raiseAll(), c.printed) << c.subscribe;
    }
    EXPECT_TRUE(rig.reply(R"({"id":1,"subscribe":"all"})").contains("result"));
    EXPECT_EQ(raiseAll().size(), kEventTable.size());
}

TEST(HostDispatch, DescribeGivesTheMemberTable) {
    HostRig rig;
    const json all = rig.reply(R"({"id":1,"describe":true})")["result"];
    ASSERT_EQ(all["methods"].size(), std::size(surface::kMethods));
    ASSERT_EQ(all["properties"].size(), std::size(surface::kProperties));
    ASSERT_EQ(all["events"].size(), 27u);
    EXPECT_EQ(all["order"].size(), 49u + 9u);
    for (std::size_t i = 0; i < all["events"].size(); ++i)
        EXPECT_EQ(all["events"][i]["dispid"], i + 1);

    // What describe says a method takes is what a call accepts: its required
    // arguments are the ones a call without args misses first.
    for (const auto& m : all["methods"]) {
        const json reply =
            rig.reply(R"({"id":1,"call":")" + m["name"].get<std::string>() + R"(","args":[]})");
        const bool firstRequired = !m["args"].empty() && !m["args"][0]["optional"].get<bool>();
        if (!firstRequired) continue;  // a call may go ahead, which needs no checking here
        ASSERT_TRUE(reply.contains("error")) << m["name"];
        EXPECT_EQ(reply["error"]["message"].get<std::string>().rfind(
                      "missing argument 1 (" + m["args"][0]["name"].get<std::string>() + ")", 0),
                  0u)
            << reply.dump();
    }

    const json talk = rig.reply(R"({"id":1,"describe":"actTalk"})")["result"];
    ASSERT_EQ(talk["methods"].size(), 1u);
    EXPECT_EQ(talk["methods"][0]["args"][0]["name"], "Msg");
    EXPECT_EQ(talk["methods"][0]["args"][2]["optional"], true);
    EXPECT_EQ(talk["methods"][0]["args"][2]["default"], "");

    const json connected = rig.reply(R"({"id":1,"describe":"Connected"})")["result"];
    EXPECT_EQ(connected["properties"].size(), 1u);
    EXPECT_EQ(connected["events"].size(), 1u);

    for (const char* bad : {R"("nosuch")", "false", "5"})
        EXPECT_EQ(rig.reply(R"({"id":1,"describe":)" + std::string(bad) + "}")["error"]["type"],
                  "bad-request")
            << bad;
}

}  // namespace
}  // namespace parleybot::cli
