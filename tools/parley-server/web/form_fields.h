// The fields of an application/x-www-form-urlencoded body: "a=1&b=x+y%21"
// gives a = "1" and b = "x y!". A field without "=" has an empty value; a
// "%" not followed by two hex digits stands for itself.
#pragma once

#include <string_view>

#include "web/account_pages.h"

namespace parley::server::web {

Fields formFields(std::string_view body);

}  // namespace parley::server::web
