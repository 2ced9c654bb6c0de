#include "account/requests.h"

#include "control/not_built.h"

namespace parleybot::account {

void accountRetrievePassy(Session&, const Io&, Text, Text) { detail::notBuilt("accountRetrievePassy"); }
void accountSignup(Session&, const Io&, Text, Text) { detail::notBuilt("accountSignup"); }
void accountchangePassword(Session&, const Io&, Text, Text, Text) { detail::notBuilt("accountchangePassword"); }
void onConnect(Session&, const Io&) { detail::notBuilt("onConnect"); }

}  // namespace parleybot::account
