# The text tables: the glyphs of the program's texts (for D3DX's font, platform/d3dx8) and the
# code page 932 conversion (for the Windows layer, platform/win32) as C++, made by the
# glyph-table tool as the build runs; in the web build, which has no font rasteriser and no code
# page 932 in its C library, by the Linux tree's tool. The web build draws and decodes from them;
# the Linux build makes them too, so tests can hold them against the glyph source and the
# conversion they were made from. Each folder builds its library over its file.
if(WIN32)
  return()
endif()
if(EMSCRIPTEN)
  set(zt_glyph_table_tool ${ZT_NATIVE_BUILD_DIR}/bin/zantoria-glyph-table)
else()
  set(zt_glyph_table_tool zantoria-glyph-table)
endif()
set(ZT_GLYPH_TABLE_SOURCE ${CMAKE_BINARY_DIR}/generated/glyph_table_data.cpp)
set(ZT_CP932_TABLE_SOURCE ${CMAKE_BINARY_DIR}/generated/cp932_table_data.cpp)
add_custom_command(
  OUTPUT ${ZT_GLYPH_TABLE_SOURCE} ${ZT_CP932_TABLE_SOURCE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND ${zt_glyph_table_tool} ${ZT_GLYPH_TABLE_SOURCE} ${ZT_CP932_TABLE_SOURCE}
  DEPENDS ${zt_glyph_table_tool}
  COMMENT "Rendering the program's glyphs and the code page 932 conversion into tables"
  VERBATIM)
add_custom_target(zt_text_table_sources DEPENDS ${ZT_GLYPH_TABLE_SOURCE} ${ZT_CP932_TABLE_SOURCE})
