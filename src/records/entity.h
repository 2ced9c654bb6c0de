// Getuser and BuildUser: an encoded room occupant and its Entity record.
#pragma once

#include <string>

#include "parleybot/records.h"

namespace parleybot::records {

Entity Getuser(std::string& usrList);
std::string BuildUser(const Entity& User);

}  // namespace parleybot::records
