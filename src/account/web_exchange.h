// The web exchange: what the control's one socket is being used for (the
// published connectMode), as an explicit transition table, and the state of
// the web reply being read on the current connection.
//
// Rules:
// - Every change of step is a row of kWebTransitions: the step it leaves
//   (or any), the input, the step it enters, what it does to the web flow,
//   where the connection it starts goes and the status reported once that
//   connection is on its way. An
//   input with no row for the current step changes nothing.
// - What a step does with the socket's connect event (the request it
//   writes), with its arrivals (the reply reader) and with a close is a row
//   of kWebSteps, one per step.
// - The exchange performs no I/O: the account wing takes the row it answers
//   and does what it says (account/connection.h).
//
// Theory of operation. Connect with a passy enters chat (0); without one it
// fetches the passy first (1), and the ticket of the login reply moves on
// to chat. The account methods enter their own flows: retrieve the passy
// (2), sign up (3), change the password in two steps (4, then 5 on the
// members server once the ticket came). A wrong password or a decided
// sign-up returns to chat (0) without connecting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "parleybot/notices.h"

namespace parleybot::account {

// The numbers are the published connectMode.
enum class WebStep : std::int16_t {
    chat = 0,            // chat session with the server given to Connect
    fetchThenChat = 1,   // fetch the passy, then reconnect in chat
    retrievePassy = 2,   // fetch the passy and report it
    signup = 3,          // sign up a new account
    changeLogin = 4,     // password change, step 1: web login
    changePassword = 5,  // password change, step 2: members server
};

enum class WebInput {
    connectWithPassy,  // Connect with a passy (or a guest's)
    connectForPassy,   // Connect without one
    retrievePassy,     // accountRetrievePassy
    signup,            // accountSignup
    changePassword,    // accountchangePassword
    ticketTaken,       // the login reply's ticket was acted on
    wrongPassword,     // the login reply was the wrong-password page
    signupDecided,     // the sign-up reply carried a text that decides it
};

// Where the connection a transition starts goes.
enum class WebPeer { none, chatServer, registration, members };
// What a transition does to the web flow under way (account/flow_end.h).
enum class FlowChange { keep, drop, openRetrievePassy, openSignup, openChangePassword };

struct WebTransition {
    std::optional<WebStep> from;  // none: any step
    WebInput input;
    WebStep to;
    FlowChange flow;
    WebPeer connect;
    std::string_view status;  // reported once the connection is on its way
};

// What the socket's connect event writes, and who reads the reply.
enum class RequestOnConnect { none, login, signup, changePassword };
enum class ReplyReader { chatStream, login, signup, closeOnly };

struct WebStepRow {
    WebStep step;
    RequestOnConnect request;
    ReplyReader reader;
    bool boxOnArrival;  // every arrival first shows the box "o"
    bool chatClose;     // a close of the connection ends the chat session
};

// The step's row of kWebSteps.
const WebStepRow& rowOf(WebStep step);
// The row the input takes from the step; none when it changes nothing.
const WebTransition* transitionFor(WebStep from, WebInput input);

class WebExchange {
public:
    WebStep step() const { return step_; }
    const WebStepRow& row() const { return rowOf(step_); }
    std::int16_t connectMode() const { return static_cast<std::int16_t>(step_); }
    // Takes the input's row, if it has one for the current step.
    const WebTransition* take(WebInput input);

    // The host given to the socket's latest Connect; a web server's bytes go
    // to the reply reader.
    void connectingTo(std::string host);
    const std::string& peerHost() const { return peerHost_; }

    // The reply received so far on this connection, capped at 1 MiB; append
    // answers how much was there before the chunk and whether the cap cut it.
    struct Appended {
        std::size_t before;
        bool truncated;
    };
    Appended append(std::string_view chunk);
    const std::string& reply() const { return reply_; }
    // The next bytes begin a reply afresh.
    void forgetReply();
    static constexpr std::size_t kReplyCap = std::size_t{1} << 20;

    // A "TKT=" already acted on in this reply.
    bool ticketDone() const { return ticketDone_; }
    void markTicketDone() { ticketDone_ = true; }
    // Where the latest "UID=" of this reply starts while its cookie
    // terminator has not arrived yet (npos: none pending).
    std::size_t uidAt() const { return uidAt_; }
    void setUidAt(std::size_t at) { uidAt_ = at; }

    // The web flow under way, until its outcome notice has been raised
    // (account/flow_end.h), and the passy its login reply gave.
    void openFlow(WebFlow flow);
    void dropFlow();
    const std::optional<WebFlow>& flow() const { return flow_; }
    void setFlowPassy(std::string passy) { flowPassy_ = std::move(passy); }
    const std::optional<std::string>& flowPassy() const { return flowPassy_; }

private:
    WebStep step_ = WebStep::chat;
    std::string peerHost_;
    std::string reply_;
    bool ticketDone_ = false;
    std::size_t uidAt_ = std::string::npos;
    std::optional<WebFlow> flow_;
    std::optional<std::string> flowPassy_;
};

}  // namespace parleybot::account
