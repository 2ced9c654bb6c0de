// Instant messages, more-information requests, alerts, hooks and the buddy
// list: exact bytes, and the hook's event after its command.
#include "commands_test_fixture.h"
#include "parleybot/errors.h"

using namespace parleybot;
using namespace parleybot::testing;

// Each command is checked down to its bytes, written as decimal text. The first test is a table
// that pairs a call on the bot with the frames it must send. The second swaps in a probe as the
// event sink to see how many frames were already sent when the hook event is raised. The third
// gives each call a value that does not fit its field and expects an exception, with neither a
// frame nor an event left behind.
TEST(CommandsTriggers, ExactBytes) {
    // The hook frame is cut around its two size bytes, so a row can put "0 2" or "0 5" between the
    // halves. The pieces are joined as text, so the trailing space here and the leading one in
    // hookTail keep the numbers apart.
    const std::string hook = inRoom(10) + " 1 " + lp("hk") + " 0 0 0 0 ";
    const std::string hookTail = " 0 7 2 2 20 21 22 23 0 1 1 5 6 7 8";
    runCommandTable({
        {"an instant message with a gesture",
         [](auto& f) { f.bot.trgIM("5 6 7 8", "hi", "wave"); },
         {direct(5) + " " + lp("hi") + " 0 0 0 7 1 " + lp("wave") + " 5 6 7 8"}},
        {"a custom block wins over the gesture",
         [](auto& f) { f.bot.trgIM("5 6 7 8", "hi", "wave", std::string("\x09\x00", 2)); },
         {direct(5) + " " + lp("hi") + " 0 0 0 2 9 0 5 6 7 8"}},
        {"no message and no gesture",
         [](auto& f) { f.bot.trgIM("5 6 7 8", "", ""); },
         {direct(5) + " 0 0 0 0 0 0 5 6 7 8"}},
        {"an empty recipient is a single zero byte",
         [](auto& f) { f.bot.trgIM("", "", ""); },
         {direct(5) + " 0 0 0 0 0 0 0"}},
        {"request for more information",
         [](auto& f) { f.bot.trgRequestmoreinfo("5 6 7 8"); },
         {"0 5 0 1 2 3 4 0 0 0 0 0 2 2 0 5 6 7 8"}},
        {"alert",
         [](auto& f) { f.bot.trgAlert("5 6 7 8"); },
         {inRoom(18) + " 5 6 7 8"}},
        {"hook with the default size",
         [](auto& f) { f.bot.trgHook("5 6 7 8", "hk"); },
         {hook + "0 2" + hookTail}},
        {"hook of size 5 from another participant",
         [](auto& f) { f.bot.trgHook("5 6 7 8", "hk", 5, "9 9 9 9"); },
         {inRoom(10, "9 9 9 9") + " 1 " + lp("hk") + " 0 0 0 0 0 5" + hookTail}},
        {"an empty buddy list",
         [](auto& f) { f.bot.palSubmitUserList(0, ""); },
         {direct(28) + " 0 0 0 0 0 83 0 0 0 0 0 10 0 0 0 1 1 0 0 1 0 0 0 0 19 6"}},
        {"a buddy list of two",
         [](auto& f) { f.bot.palSubmitUserList(2, "ab"); },
         {direct(28) + " 0 0 0 0 0 83 0 0 0 0 0 12 0 0 0 1 1 0 2 97 98 1 0 0 0 0 19 6"}},
    });
}

// The event reports 2 whatever size was passed, even though the table above shows size 5 going out
// in the command as "0 5".
TEST(CommandsTriggers, HookReportsSizeTwoAfterItsCommand) {
    for (std::int16_t size : {std::int16_t{0}, std::int16_t{5}}) {
        CommandFixture f;
        // 99 is a count the test cannot reach by sending, so a handler that is never called fails
        // the check below instead of passing on a leftover value.
        std::size_t framesAtEvent = 99;
        struct Probe : RecordingEvents {
            std::function<void()> onHook;
            void grpHookStart(Text a, Text b, std::int16_t c, Text d) override {
                // The frame count is taken before the base class records the event, at the moment
                // the handler is entered.
                onHook();
                RecordingEvents::grpHookStart(a, b, c, d);
            }
        } probe;
        probe.onHook = [&] { framesAtEvent = f.socket.sent.size(); };
        f.bot.setEvents(&probe);
        f.bot.trgHook("5 6 7 8", "hk", size);
        // One frame is already in the socket when the event arrives, so the command goes out first
        // and a handler may rely on that.
        EXPECT_EQ(framesAtEvent, 1u);
        ASSERT_EQ(probe.count(DispatchId::grpHookStart), 1u);
        EXPECT_EQ(probe.text(DispatchId::grpHookStart, 0), "5 6 7 8");
        EXPECT_EQ(probe.text(DispatchId::grpHookStart, 1), "hk");
        EXPECT_EQ(probe.number(DispatchId::grpHookStart, 2), 2);
        EXPECT_EQ(probe.text(DispatchId::grpHookStart, 3), "0 0 0 0");
    }
}

// The buddy list row sits just past its limit: in the table above that part's length is 10 with no
// text and 12 with "ab", so 65526 bytes of text make 65536, one more than two bytes can hold.
TEST(CommandsTriggers, FailuresSendNothingAndRaiseNothing) {
    struct Case {
        const char* name;
        std::function<void(CommandFixture&)> call;
    } cases[] = {
        {"hook to a SID holding 300", [](auto& f) { f.bot.trgHook("5 6 7 300", "hk"); }},
        {"a hook name of 65536 bytes",
         [](auto& f) { f.bot.trgHook("5 6 7 8", std::string(65536, 'h')); }},
        {"a usernum above 65535", [](auto& f) { f.bot.palSubmitUserList(65536, ""); }},
        {"a buddy list part above 65535 bytes",
         [](auto& f) { f.bot.palSubmitUserList(1, std::string(65526, 'u')); }},
        {"a message of 65536 bytes", [](auto& f) { f.bot.trgIM("5 6 7 8", std::string(65536, 'm'), ""); }},
        {"an alert to a SID holding 256", [](auto& f) { f.bot.trgAlert("256"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CommandFixture f;
        EXPECT_THROW(c.call(f), InvalidArgument);
        // All values must be checked before the first send; a check made later would leave a frame
        // here.
        EXPECT_TRUE(f.socket.sent.empty());
        EXPECT_TRUE(f.events.events.empty());
    }
}
