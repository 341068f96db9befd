#pragma once
// zantoria-board run from a test, with the user's folders in the test's scratch folder, and what a
// real server answers about the boards.

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/server/board_client.h"
#include "tests/support/command_run.h"
#include "tests/support/file_text.h"
#include "tests/support/scratch_folder.h"

namespace zt::boardtest {

using BoardRun = testsupport::CommandRun;

using testsupport::readFile;
using testsupport::writeFile;

// The board client with these arguments (each already quoted for the shell), HOME and the XDG
// folders under `home`, `environment` put before it.
inline BoardRun runBoard(const std::string& home, const std::string& args,
                         const std::string& environment = "") {
    const std::string command = "cd '" + std::string(ZT_BIN_DIR) +
                                "' && env -u ZT_PLAYER_NAME HOME='" + home + "' XDG_CONFIG_HOME='" +
                                home + "/config' XDG_DATA_HOME='" + home + "/data' " + environment +
                                " '" + ZT_BOARD_BINARY + "' " + args;
    return testsupport::runCommand(command, home + "/board.out", home + "/board.err");
}

// The rank the board lists run `id` at, -1 when it lists it nowhere on the first page.
inline int64_t listedRank(servertest::BoardClient& board, const std::string& path,
                          const std::string& id) {
    const servertest::Reply page = board.get(path);
    if (page.status != 200) return -1;
    for (const auto& entry : page.body["entries"])
        if (entry.value("id", "") == id) return entry.value("rank", int64_t{-1});
    return -1;
}

}  // namespace zt::boardtest
