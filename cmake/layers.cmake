# The layer rule. Every target has one include path for the project's own headers, the source
# root, so sources name a header by its path in the tree ("game/world.h") and the compiler, the
# debugger and the editor all see the source files. Which folder may include which is this
# table; tests/layering checks every source in the tree against it.
#
# Each row: a folder, then the folders its sources may include besides their own ("*": any).
# A source belongs to the longest folder of the table that holds it; one in no folder of the
# table fails the check, so a new folder needs its row. The Windows-shaped interfaces
# (<windows.h>, <d3d8.h>, ...) are not in it: a target sees those through the zt_*_api libraries
# it links (cmake/platform_api.cmake).
set(ZT_LAYERS
    # folder            may include
    "base"
    "game"
    "platform/common    platform/host"
    "platform/host      base"
    "platform/win32     platform/common platform/host"
    "platform/d3d8      platform/common platform/host"
    "platform/d3dx8     platform/common"
    "platform/dinput8   platform/common platform/host platform/win32"
    "platform/windows   platform/host"
    "render             game"
    "app                render game"
    "web                app game platform/host tools/replay"
    "tools/atlas        game platform/d3dx8"
    "tools/glyph_table  render platform/d3dx8 platform/win32"
    "tools/replay       app game platform/common platform/host base"
    "tools/board        tools/replay game"
    "server             tools/replay game"
    "tests              *"
    "bench              *")

if(NOT CMAKE_SCRIPT_MODE_FILE)
  include_directories(${CMAKE_SOURCE_DIR})
endif()
