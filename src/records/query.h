// Getquery (a search entry to a LocatedUser) and grpReturnParam.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "parleybot/records.h"

namespace parleybot::records {

LocatedUser Getquery(std::string& vpstuff);
std::optional<std::string> grpReturnParam(std::string_view Params, std::int16_t Paramnum);

}  // namespace parleybot::records
