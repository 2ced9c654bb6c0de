#include "records/query.h"

#include "control/not_built.h"

namespace parleybot::records {

LocatedUser Getquery(std::string&) { detail::notBuilt("Getquery"); }
std::optional<std::string> grpReturnParam(std::string_view, std::int16_t) { detail::notBuilt("grpReturnParam"); }

}  // namespace parleybot::records
