#include "records/entity.h"

#include "control/not_built.h"

namespace parleybot::records {

Entity Getuser(std::string&) { detail::notBuilt("Getuser"); }
std::string BuildUser(const Entity&) { detail::notBuilt("BuildUser"); }

}  // namespace parleybot::records
