// The web exchange on its own: the paths its inputs take through the steps,
// inputs that have no row for a step, and the reply it keeps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "account/web_exchange.h"

using namespace parleybot;
using account::WebExchange;
using account::WebInput;
using account::WebPeer;
using account::WebStep;

// Each case feeds its inputs to a fresh WebExchange and collects the connect field of the row that
// take() returns. A password change followed by a ticket, for example, gives registration and then
// members, while the step stays at changePassword.
TEST(WebExchange, PathsThroughTheSteps) {
    struct Case {
        const char* what;
        std::vector<WebInput> inputs;
        WebStep end;
        std::vector<WebPeer> connects;  // of the rows taken, in order
    } cases[] = {
        {"Connect with a passy", {WebInput::connectWithPassy}, WebStep::chat, {WebPeer::chatServer}},
        {"Connect without: the ticket leads on to chat",
         {WebInput::connectForPassy, WebInput::ticketTaken}, WebStep::chat,
         {WebPeer::registration, WebPeer::chatServer}},
        {"retrieval: the ticket ends it where it is",
         {WebInput::retrievePassy, WebInput::ticketTaken}, WebStep::retrievePassy,
         {WebPeer::registration, WebPeer::none}},
        {"password change: the ticket leads to the members server",
         {WebInput::changePassword, WebInput::ticketTaken}, WebStep::changePassword,
         {WebPeer::registration, WebPeer::members}},
        {"a wrong password returns to chat without connecting",
         {WebInput::changePassword, WebInput::wrongPassword}, WebStep::chat,
         {WebPeer::registration, WebPeer::none}},
        {"a decided sign-up returns to chat", {WebInput::signup, WebInput::signupDecided},
         WebStep::chat, {WebPeer::registration, WebPeer::none}},
        {"a new flow replaces one under way", {WebInput::changePassword, WebInput::signup},
         WebStep::signup, {WebPeer::registration, WebPeer::registration}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WebExchange web;
        std::vector<WebPeer> connects;
        for (WebInput input : c.inputs) {
            // take() gives null for an input that has no row at the current step, so the assertion
            // has to come before row->connect is read. A failure ends the whole test, later cases
            // included.
            const auto* row = web.take(input);
            ASSERT_NE(row, nullptr);
            connects.push_back(row->connect);
        }
        EXPECT_EQ(web.step(), c.end);
        EXPECT_EQ(connects, c.connects);
    }
}

TEST(WebExchange, AnInputWithNoRowForTheStepChangesNothing) {
    struct Case {
        WebInput first;
        WebInput without;
    } cases[] = {
        {WebInput::connectWithPassy, WebInput::ticketTaken},
        {WebInput::connectWithPassy, WebInput::wrongPassword},
        {WebInput::signup, WebInput::ticketTaken},
        {WebInput::retrievePassy, WebInput::signupDecided},
    };
    for (const auto& c : cases) {
        WebExchange web;
        (void)web.take(c.first);
        // Read after the first input, which is meant to move the exchange; the second input is the
        // one that must leave the step alone.
        const WebStep before = web.step();
        EXPECT_EQ(web.take(c.without), nullptr);
        EXPECT_EQ(web.step(), before);
    }
}

TEST(WebExchange, StepsKeepThePublishedConnectModes) {
    // The numbers 0 to 5 are cast to steps, and the row found for a step must carry that same
    // step. A lookup that lands on another step's row fails with the mode printed.
    for (int mode = 0; mode <= 5; ++mode) {
        const auto step = static_cast<WebStep>(mode);
        EXPECT_EQ(account::rowOf(step).step, step) << mode;
    }
    EXPECT_TRUE(account::rowOf(WebStep::changePassword).boxOnArrival);
    EXPECT_TRUE(account::rowOf(WebStep::chat).chatClose);
}

TEST(WebExchange, TheReplyIsCappedAndForgottenWithItsMarks) {
    WebExchange web;
    // Three characters short of the cap: of the six appended next, three fit and three are
    // dropped, and the reply ends at exactly kReplyCap.
    const std::string chunk(WebExchange::kReplyCap - 3, 'x');
    EXPECT_FALSE(web.append(chunk).truncated);
    const auto appended = web.append("abcdef");
    EXPECT_EQ(appended.before, chunk.size());
    EXPECT_TRUE(appended.truncated);
    EXPECT_EQ(web.reply().size(), WebExchange::kReplyCap);
    // Both marks are set first, so that the checks below show connectingTo() clearing them along
    // with the reply.
    web.markTicketDone();
    web.setUidAt(7);
    web.connectingTo("members.test");
    EXPECT_TRUE(web.reply().empty());
    EXPECT_FALSE(web.ticketDone());
    EXPECT_EQ(web.uidAt(), std::string::npos);
    EXPECT_EQ(web.peerHost(), "members.test");
}
