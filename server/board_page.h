#pragma once
// The /board page's files, built into the server so it needs no data folder.

#include <string>
#include <string_view>

namespace zt::server {

struct EmbeddedFile {
    std::string_view text;
    const char* contentType;
};

// board.html, board.js or board.css; nullptr for any other name.
const EmbeddedFile* embeddedPageFile(const std::string& name);

}  // namespace zt::server
