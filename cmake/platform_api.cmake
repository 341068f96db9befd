# The Windows-shaped headers, one interface target per subsystem. Code above platform/ links
# these (and the matching implementation library) and includes <windows.h>, <d3d8.h>, <d3dx8.h>,
# <dinput.h>.
if(WIN32)
  # The real platform: its own headers and import libraries; only D3DX is ours.
  add_library(zt_win32_api INTERFACE)
  target_link_libraries(zt_win32_api INTERFACE user32 gdi32 winmm)
  # mingw-w64 has no d3d8 import library: our loader (platform/windows) stands in for it, so it
  # comes with the interface and follows every library that calls Direct3DCreate8 on the link.
  add_library(zt_d3d8_api INTERFACE)
  target_link_libraries(zt_d3d8_api INTERFACE zt_win32_api zt_d3d8_loader)
  add_library(zt_d3dx8_api INTERFACE)
  target_include_directories(zt_d3dx8_api INTERFACE ${CMAKE_SOURCE_DIR}/platform/d3dx8/include)
  target_link_libraries(zt_d3dx8_api INTERFACE zt_d3d8_api)
  add_library(zt_dinput8_api INTERFACE)
  target_link_libraries(zt_dinput8_api INTERFACE dinput8 dxguid zt_win32_api)
  return()
endif()

add_library(zt_win32_api INTERFACE)
target_include_directories(zt_win32_api INTERFACE ${CMAKE_SOURCE_DIR}/platform/win32/include)
add_library(zt_d3d8_api INTERFACE)
target_include_directories(zt_d3d8_api INTERFACE ${CMAKE_SOURCE_DIR}/platform/d3d8/include)
target_link_libraries(zt_d3d8_api INTERFACE zt_win32_api)
add_library(zt_d3dx8_api INTERFACE)
target_include_directories(zt_d3dx8_api INTERFACE ${CMAKE_SOURCE_DIR}/platform/d3dx8/include)
target_link_libraries(zt_d3dx8_api INTERFACE zt_d3d8_api)
add_library(zt_dinput8_api INTERFACE)
target_include_directories(zt_dinput8_api INTERFACE ${CMAKE_SOURCE_DIR}/platform/dinput8/include)
target_link_libraries(zt_dinput8_api INTERFACE zt_win32_api)
