// The command router on a virtual clock: what each use answers.
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "parleybot/chat_commands/router.h"
#include "parleybot/errors.h"

namespace parleybot::chat_commands {
namespace {

using namespace std::chrono_literals;

// The number n keeps people apart: it ends the SID and sets the first coordinate, so person("Bob",
// 2) has SID "1 0 0 2" and stands at 20, 10.
Occupant person(std::string name, int n) {
    Occupant o;
    o.name = std::move(name);
    o.sid = Sid::fromText("1 0 0 " + std::to_string(n));
    o.position = Position{10 * n, 10};
    return o;
}

// Holds a router with the prefix "!", a room with Alice and Bob, and a clock that moves only when
// a test changes `now`. Tests send lines through use() and may add further commands to `router`
// first.
struct RouterRig {
    Router router{"!"};
    Room room;
    TimePoint now{};
    std::vector<std::string> replies;

    RouterRig() {
        room.address = "http://rooms.example/lobby.html";
        room.number = 1;
        room.occupants = {person("Alice", 1), person("Bob", 2)};
        router.add("add", {"a:int", "b:int"}, "adds two numbers",
                   [](Context& c) { c.reply(std::to_string(c.arg<int>(0) + c.arg<int>(1))); });
        router.add("wave", {"who:occupant"}, "waves at someone",
                   [](Context& c) { c.reply("*waves at " + c.arg<Occupant>(0).name + "*"); });
        // The optional number comes before the free text, so a first word that is no integer has
        // to fall through to the text: "!say hello there" keeps times at 1 and repeats the whole
        // text once. In "!say 2 ab "c"" the 2 is taken as the count, and the rest is repeated
        // twice with its quotes intact.
        router.add("say", {"times:int=1", "text:rest"}, "says a text",
                   [](Context& c) {
                       std::string out;
                       for (int i = 0; i < c.arg<int>(0); ++i) out += c.arg<std::string>(1);
                       c.reply(out);
                   })
            .alias("echo");
        // std::to_string prints a double with six decimals, which is why half of 3 is expected as
        // "1.500000".
        router.add("half", {"x:float", "loud:bool=no"}, "",
                   [](Context& c) { c.reply(std::to_string(c.arg<double>(0) / 2) + (c.arg<bool>(1) ? "!" : "")); });
    }

    // What one line from `author` answers; nullopt when it was no command.
    std::optional<std::vector<std::string>> use(const std::string& text, int author = 1) {
        // Cleared on each use, so the result holds only what this one line answered.
        replies.clear();
        // `author` counts from 1, matching the numbers given to person(): 1 is Alice, 2 is Bob.
        // Another value would index outside the occupants.
        Said said{room.occupants[static_cast<std::size_t>(author - 1)], text, Said::Channel::Room};
        // The return value of handle() separates a line that was no command (nullopt) from a
        // command that ran and said nothing (an empty list).
        if (!router.handle(said, room, now, [&](std::string_view r) { replies.emplace_back(r); }))
            return std::nullopt;
        return replies;
    }
};

using Replies = std::vector<std::string>;

TEST(Router, EachUseAnswers) {
    struct Case {
        const char* line;
        Replies answer;
    };
    // Arguments that don't fit the declaration answer with the usage line instead of running the
    // handler: too few, too many, of the wrong type, an integer too large for an int, or a quote
    // left open. Command names and occupant names match in any case, so "!ADD" runs add and "bob"
    // finds Bob.
    const std::vector<Case> cases{
        {"!add 2 3", {"5"}},
        {"!ADD -2 +3", {"1"}},
        {"!add 2", {"usage: !add <a:int> <b:int>"}},
        {"!add 2 x", {"usage: !add <a:int> <b:int>"}},
        {"!add 2 3 4", {"usage: !add <a:int> <b:int>"}},
        {"!add 2 99999999999", {"usage: !add <a:int> <b:int>"}},
        {"!add \"2 3", {"usage: !add <a:int> <b:int>"}},
        {"!add \"2\" \"3\"", {"5"}},
        {"!wave bob", {"*waves at Bob*"}},
        {"!wave Carol", {"usage: !wave <who:occupant>"}},
        {"!say hello there", {"hello there"}},
        {"!say 2 ab \"c\"", {"ab \"c\"ab \"c\""}},
        {"!echo hi", {"hi"}},
        {"!say", {"usage: !say [times:int=1] <text...>"}},
        {"!half 3", {"1.500000"}},
        {"!half 3 yes", {"1.500000!"}},
        {"!half nan", {"usage: !half <x:float> [loud:bool=no]"}},
        {"!half 1 maybe", {"usage: !half <x:float> [loud:bool=no]"}},
        {"!help", {"commands: !help !add !wave !say !half (!help NAME says more)"}},
        {"!help add", {"usage: !add <a:int> <b:int> - adds two numbers"}},
        {"!help ECHO", {"usage: !say [times:int=1] <text...> - says a text (also: !echo)"}},
        {"!help nothing", {"no command nothing"}},
    };
    // One rig can serve all the cases because none of its commands has a cooldown, so no case
    // affects the next.
    RouterRig rig;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(rig.use(c.line), c.answer);
    }
}

TEST(Router, WhatIsNoCommandIsNotAnswered) {
    RouterRig rig;
    for (const char* line : {"add 2 3", "", "!", "! add 2 3", "!unknown 1", "hello !add 2 3"}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(rig.use(line), std::nullopt);
    }
}

TEST(Router, PrefixListAndFunction) {
    // The space belongs to the second prefix, so "Bot ping" leaves exactly "ping" as the command.
    // It also shows that prefixes match in any case.
    Router listed(std::vector<std::string>{"!", "bot "});
    listed.add("ping", {}, "", [](Context& c) { c.reply("pong"); });
    // The prefixes are chosen for each message. The empty prefix in an Im makes the bare word
    // "ping" a command there, while the same word in the room stays ordinary talk.
    Router byChannel([](const Said& s) {
        return s.channel == Said::Channel::Im ? std::vector<std::string>{""} : std::vector<std::string>{"!"};
    });
    byChannel.add("ping", {}, "", [](Context& c) { c.reply("pong"); });
    const Room room;
    auto answers = [&](Router& r, const std::string& text, Said::Channel channel) {
        int n = 0;
        r.handle(Said{person("Alice", 1), text, channel}, room, {}, [&](std::string_view) { ++n; });
        return n;
    };
    EXPECT_EQ(answers(listed, "!ping", Said::Channel::Room), 1);
    EXPECT_EQ(answers(listed, "Bot ping", Said::Channel::Room), 1);
    EXPECT_EQ(answers(listed, "ping", Said::Channel::Room), 0);
    EXPECT_EQ(answers(byChannel, "ping", Said::Channel::Im), 1);
    EXPECT_EQ(answers(byChannel, "ping", Said::Channel::Room), 0);
    EXPECT_EQ(answers(byChannel, "!ping", Said::Channel::Room), 1);
}

TEST(Router, CheckRefusesWithItsReason) {
    RouterRig rig;
    int ran = 0;
    // The check sees the context before the handler runs. A returned text becomes the reply and
    // keeps the handler from running, which `ran` proves; nullopt lets the use through.
    rig.router.add("kick", {"who:occupant"}, "", [&](Context&) { ++ran; })
        .when([](const Context& c) -> std::optional<std::string> {
            if (c.author().name != "Alice") return "only Alice may kick";
            return std::nullopt;
        });
    EXPECT_EQ(rig.use("!kick Bob", 2), (Replies{"only Alice may kick"}));
    EXPECT_EQ(ran, 0);
    // An empty list, not nullopt: the line was handled, but the handler replied nothing.
    EXPECT_EQ(rig.use("!kick Bob", 1), Replies{});
    EXPECT_EQ(ran, 1);
}

TEST(Router, CooldownPerUserRefusesTheThirdUseUntilAUseFlowsBack) {
    RouterRig rig;
    // Two uses per 60 seconds flow back one at a time, one every 60 / 2 = 30 s. With both spent at
    // time 0, the third use is told 30 s; after 29 s the wait is 1 s, and at 30 s exactly one use
    // is back, so the next one waits 30 s again.
    rig.router.add("roll", {}, "", [](Context& c) { c.reply("4"); }).limit({2, 60, Per::User});
    EXPECT_EQ(rig.use("!roll"), Replies{"4"});
    EXPECT_EQ(rig.use("!roll"), Replies{"4"});
    EXPECT_EQ(rig.use("!roll"), (Replies{"slow down: !roll again in 30 s"}));
    EXPECT_EQ(rig.use("!roll", 2), Replies{"4"}) << "another user has uses of their own";
    EXPECT_EQ(rig.use("!add 1 1"), Replies{"2"}) << "other commands are not limited";
    rig.now += 29s;
    EXPECT_EQ(rig.use("!roll"), (Replies{"slow down: !roll again in 1 s"}));
    rig.now += 1s;
    EXPECT_EQ(rig.use("!roll"), Replies{"4"});
    EXPECT_EQ(rig.use("!roll"), (Replies{"slow down: !roll again in 30 s"}));
}

TEST(Router, CooldownPerRoomIsShared) {
    RouterRig rig;
    // With a single use per 10 s counted for the room, Alice's roll uses it up and Bob has to wait
    // the full 10 s.
    rig.router.add("roll", {}, "", [](Context& c) { c.reply("4"); }).limit({1, 10, Per::Room});
    EXPECT_EQ(rig.use("!roll", 1), Replies{"4"});
    EXPECT_EQ(rig.use("!roll", 2), (Replies{"slow down: !roll again in 10 s"}));
}

TEST(Router, UsageAndRefusalTakeNoCooldownUse) {
    RouterRig rig;
    // With only one use available, the second line could not answer "ok" if the first, stopped at
    // its arguments, had been counted.
    rig.router.add("twice", {"n:int"}, "", [](Context& c) { c.reply("ok"); }).limit({1, 60, Per::User});
    EXPECT_EQ(rig.use("!twice x"), (Replies{"usage: !twice <n:int>"}));
    EXPECT_EQ(rig.use("!twice 1"), Replies{"ok"});
}

TEST(Router, AThrowingCommandAnswersAShortErrorAndTellsOnError) {
    RouterRig rig;
    std::vector<std::string> errors;
    // The exception's own text reaches only this callback; the chat gets a fixed sentence with the
    // command's name.
    rig.router.onError = [&](std::string_view name, std::string_view what) {
        errors.push_back(std::string(name) + ": " + std::string(what));
    };
    rig.router.add("boom", {}, "", [](Context&) { throw std::runtime_error("secret detail"); });
    EXPECT_EQ(rig.use("!boom"), (Replies{"sorry, boom failed"}));
    EXPECT_EQ(errors, (std::vector<std::string>{"boom: secret detail"}));
    // The router stays usable after a handler has thrown.
    EXPECT_EQ(rig.use("!add 1 2"), Replies{"3"});
}

TEST(Router, RefusesWhatCannotBeDeclared) {
    Router r;
    auto nothing = [](Context&) {};
    // Declarations are checked when a command is added, not when it is first used: a rest argument
    // must come last, the type must be known, a default must parse as its type, and a name must be
    // a single word.
    EXPECT_THROW(r.add("x", {"text:rest", "n:int"}, "", nothing), InvalidArgument);
    EXPECT_THROW(r.add("x", {"n:number"}, "", nothing), InvalidArgument);
    EXPECT_THROW(r.add("x", {"n:int=one"}, "", nothing), InvalidArgument);
    EXPECT_THROW(r.add("two words", {}, "", nothing), InvalidArgument);
    r.add("x", {}, "", nothing).alias("y");
    // Names and aliases share one set of names compared without regard to case, so "Y" collides
    // with the alias "y".
    EXPECT_THROW(r.add("Y", {}, "", nothing), InvalidArgument);
    // The name "z" is free and only the alias clashes, so the lookup below shows that adding is
    // all or nothing: the name must not stay registered when an alias is refused.
    Command clash{.name = "z", .args = {}, .help = "", .handler = nothing, .aliases = {"x"}, .check = {},
                  .cooldown = {}};
    EXPECT_THROW(r.add(clash), InvalidArgument);
    EXPECT_EQ(r.find("z"), nullptr) << "a refused command leaves no trace";
    // A program's own help replaces the automatic one.
    r.add("help", {}, "", [](Context& c) { c.reply("mine"); });
    // Counts the replies, because the expectation inside the callback would pass unnoticed if the
    // callback never ran.
    int n = 0;
    r.handle(Said{person("A", 1), "!help", Said::Channel::Im}, Room{}, {}, [&](std::string_view t) {
        EXPECT_EQ(t, "mine");
        ++n;
    });
    EXPECT_EQ(n, 1);
}

}  // namespace
}  // namespace parleybot::chat_commands
