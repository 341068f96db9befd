# Which folders a target may include from. Sources include "game/world.h",
# "platform/d3d8/rasterizer.h" and so on; each folder is reached through an include root of its
# own in the build tree, a directory holding nothing but a link to that folder. A target that is
# not given a folder's root (directly, or through a library it links) cannot include its headers,
# so the layer rules are compile errors.

# zt_include_root(<folder> <out-var>): the include root of a folder given relative to the
# repository root (game, platform/host, tests/support, ...), made on first use.
function(zt_include_root folder out_var)
  if(NOT IS_DIRECTORY ${CMAKE_SOURCE_DIR}/${folder})
    message(FATAL_ERROR "zt_include_root: no folder ${folder}")
  endif()
  string(REPLACE "/" "-" name ${folder})
  set(root ${CMAKE_BINARY_DIR}/include/${name})
  set(link ${root}/${folder})
  set(current "")
  if(IS_SYMLINK ${link})
    file(READ_SYMLINK ${link} current)
  endif()
  if(NOT current STREQUAL ${CMAKE_SOURCE_DIR}/${folder})
    get_filename_component(parent ${link} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(REMOVE ${link})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${link} SYMBOLIC)
  endif()
  set(${out_var} ${root} PARENT_SCOPE)
endfunction()

# zt_layer_includes(<target> <PUBLIC|PRIVATE|INTERFACE> <folder>...): the target (and, for
# PUBLIC and INTERFACE, whatever links it) may include the headers of these folders.
function(zt_layer_includes target scope)
  foreach(folder IN LISTS ARGN)
    zt_include_root(${folder} root)
    target_include_directories(${target} ${scope} ${root})
  endforeach()
endfunction()
