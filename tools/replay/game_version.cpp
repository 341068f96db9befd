/*
 * Answers with ZT_GAME_VERSION as a view, so no text is copied.
 */
#include "tools/replay/game_version.h"

namespace zt::replay {

std::string_view gameVersion() {
    return ZT_GAME_VERSION;
}

}  // namespace zt::replay
