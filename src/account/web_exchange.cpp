/*
 * Decides what the control's single socket does next in a web account exchange and holds the reply
 * being read. An input goes through take, which finds the table row for the current step, enters
 * the new step and hands the row back so that the caller can connect, change the flow and report
 * the status. The row of the step then in force tells the connect, arrival and close handling what
 * to do. The reply text, its ticket mark and its UID offset belong to one connection and are reset
 * together, while the flow and its passy last across connections.
 */
#include "account/web_exchange.h"

#include <algorithm>
#include <array>
#include <utility>

#include "control/fixed_texts.h"

namespace parleybot::account {

namespace {

using S = WebStep;
using I = WebInput;
using F = FlowChange;
using P = WebPeer;
using R = RequestOnConnect;
using namespace texts;

// Every change of step the exchange makes. The passy a ticket gives ends
// its flow before the row is taken (account/replies.cpp); a wrong password
// ends it after.
constexpr WebTransition kWebTransitions[] = {
    // from              input                 to                 flow                     connect          status
    {std::nullopt,       I::connectWithPassy,  S::chat,           F::drop,                 P::chatServer,   kWaitingForServer},
    {std::nullopt,       I::connectForPassy,   S::fetchThenChat,  F::openRetrievePassy,    P::registration, kRetrievingPassy},
    {std::nullopt,       I::retrievePassy,     S::retrievePassy,  F::openRetrievePassy,    P::registration, kRetrievingPassy},
    {std::nullopt,       I::signup,            S::signup,         F::openSignup,           P::registration, kSigningUp},
    {std::nullopt,       I::changePassword,    S::changeLogin,    F::openChangePassword,   P::registration, kReceivingAccount},
    {S::fetchThenChat,   I::ticketTaken,       S::chat,           F::keep,                 P::chatServer,   kWaitingForServer},
    {S::retrievePassy,   I::ticketTaken,       S::retrievePassy,  F::keep,                 P::none,         {}},
    {S::changeLogin,     I::ticketTaken,       S::changePassword, F::keep,                 P::members,      kChangingPassword},
    {S::fetchThenChat,   I::wrongPassword,     S::chat,           F::keep,                 P::none,         {}},
    {S::retrievePassy,   I::wrongPassword,     S::chat,           F::keep,                 P::none,         {}},
    {S::changeLogin,     I::wrongPassword,     S::chat,           F::keep,                 P::none,         {}},
    {S::signup,          I::signupDecided,     S::chat,           F::keep,                 P::none,         {}},
};

// What each step does; in step order.
constexpr std::array<WebStepRow, 6> kWebSteps{{
    // step              request on connect   reads arrivals as        box "o"  close ends chat
    {S::chat,            R::none,             ReplyReader::chatStream, false,   true},
    {S::fetchThenChat,   R::login,            ReplyReader::login,      false,   false},
    {S::retrievePassy,   R::login,            ReplyReader::login,      false,   false},
    {S::signup,          R::signup,           ReplyReader::signup,     false,   false},
    {S::changeLogin,     R::login,            ReplyReader::login,      false,   false},
    {S::changePassword,  R::changePassword,   ReplyReader::closeOnly,  true,    false},
}};

}  // namespace

// The step's number is the index, so kWebSteps must stay in enum order without gaps. A new step
// needs its row at the matching place and a larger array size.
const WebStepRow& rowOf(WebStep step) { return kWebSteps[static_cast<std::size_t>(step)]; }

// The first matching row wins. No input has both an any-step row and a row for one step, so row
// order does not matter now; it would if such a pair were added. Example: ticketTaken in
// changeLogin passes over the fetchThenChat and retrievePassy rows and gives the one that enters
// changePassword.
const WebTransition* transitionFor(WebStep from, WebInput input) {
    for (const auto& row : kWebTransitions) {
        if (row.input == input && (!row.from || *row.from == from)) return &row;
    }
    return nullptr;
}

// The step has already changed when the caller gets the row. A non-null answer does not prove that
// it differs from before: ticketTaken in retrievePassy stays in retrievePassy.
const WebTransition* WebExchange::take(WebInput input) {
    const WebTransition* row = transitionFor(step_, input);
    if (row) step_ = row->to;
    return row;
}

void WebExchange::connectingTo(std::string host) {
    peerHost_ = std::move(host);
    forgetReply();
}

// With 1,048,000 bytes held there is room for 576, so a chunk of 1,000 adds 576 and reports
// truncated. The min keeps the unsigned subtraction from wrapping; at the cap nothing more is
// added.
WebExchange::Appended WebExchange::append(std::string_view chunk) {
    const std::size_t before = reply_.size();
    const std::size_t room = kReplyCap - std::min(before, kReplyCap);
    reply_.append(chunk.substr(0, room));
    return {before, chunk.size() > room};
}

// uidAt_ is an offset into reply_ and means nothing once the text is cleared. The step and the
// flow stay as they are.
void WebExchange::forgetReply() {
    reply_.clear();
    ticketDone_ = false;
    uidAt_ = std::string::npos;
}

// Clears the passy too, so that one fetched by an earlier flow is not taken for this flow's
// result.
void WebExchange::openFlow(WebFlow flow) {
    flow_ = flow;
    flowPassy_.reset();
}

void WebExchange::dropFlow() {
    flow_.reset();
    flowPassy_.reset();
}

}  // namespace parleybot::account
