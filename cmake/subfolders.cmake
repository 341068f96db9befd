# Adds every subfolder of the current folder that has a CMakeLists.txt, in name order.
function(zt_add_subfolders)
  file(GLOB subfolders LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
       ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT subfolders)
  foreach(sub IN LISTS subfolders)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/CMakeLists.txt)
      add_subdirectory(${sub})
    endif()
  endforeach()
endfunction()
