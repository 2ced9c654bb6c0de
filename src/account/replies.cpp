#include "account/replies.h"

#include "control/not_built.h"

namespace parleybot::account {

void onWebData(Session&, const Io&, std::string_view) { detail::notBuilt("onWebData"); }

}  // namespace parleybot::account
