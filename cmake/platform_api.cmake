# The Windows-shaped headers, one interface target per subsystem. Code above platform/ links
# these (and the matching implementation library) and includes <windows.h>, <d3d8.h>, <d3dx8.h>,
# <dinput.h>.
if(WIN32)
  # The real platform: its own headers and import libraries; only D3DX is ours, and timeGetTime
  # (platform/windows), linked ahead of winmm so that the program's calls reach it.
  add_library(zt_win32_api INTERFACE)
  target_link_libraries(zt_win32_api INTERFACE zt_windows_clock user32 gdi32 winmm)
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

# Ours: each subsystem's headers in its include/ folder, over the subsystems it is built on.
foreach(api win32 d3d8:win32 d3dx8:d3d8 dinput8:win32)
  string(REPLACE ":" ";" parts ${api})
  list(GET parts 0 name)
  add_library(zt_${name}_api INTERFACE)
  target_include_directories(zt_${name}_api INTERFACE ${CMAKE_SOURCE_DIR}/platform/${name}/include)
  if(api MATCHES ":")
    list(GET parts 1 under)
    target_link_libraries(zt_${name}_api INTERFACE zt_${under}_api)
  endif()
endforeach()
