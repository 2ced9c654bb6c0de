// The live page's static files (web_ui/static/), built into the program so
// it serves them with no files beside it and no network.
#pragma once

#include <string_view>

namespace parley::server::web_ui {

struct File {
    std::string_view path;         // "/world", "/world/world.js"
    std::string_view contentType;
    std::string_view body;
};

// The file served at that path, or nullptr.
const File* fileAt(std::string_view path);

}  // namespace parley::server::web_ui
