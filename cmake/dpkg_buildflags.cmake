# ZT_DPKG_BUILDFLAGS: compile and link with the flags dpkg-buildflags gives, as a Debian package
# build does (debhelper's cmake step: the preprocessor flags joined to the compilers'), with every
# hardening feature asked for unless DEB_BUILD_MAINT_OPTIONS says otherwise. Taken at each
# configure, after whatever CMAKE_<LANG>_FLAGS already holds.
option(ZT_DPKG_BUILDFLAGS "Add the flags dpkg-buildflags gives (the Debian package's build)" OFF)
if(NOT ZT_DPKG_BUILDFLAGS)
  return()
endif()

if(NOT DEFINED ENV{DEB_BUILD_MAINT_OPTIONS})
  set(ENV{DEB_BUILD_MAINT_OPTIONS} hardening=+all)
endif()
function(zt_dpkg_buildflag name out)
  # From the source folder, so the file-prefix map it gives names the sources, not the caller.
  execute_process(COMMAND dpkg-buildflags --get ${name}
                  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                  OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE
                  COMMAND_ERROR_IS_FATAL ANY)
  set(${out} "${value}" PARENT_SCOPE)
endfunction()
zt_dpkg_buildflag(CPPFLAGS zt_dpkg_cppflags)
zt_dpkg_buildflag(CFLAGS zt_dpkg_cflags)
zt_dpkg_buildflag(CXXFLAGS zt_dpkg_cxxflags)
zt_dpkg_buildflag(LDFLAGS zt_dpkg_ldflags)
string(APPEND CMAKE_C_FLAGS " ${zt_dpkg_cflags} ${zt_dpkg_cppflags}")
string(APPEND CMAKE_CXX_FLAGS " ${zt_dpkg_cxxflags} ${zt_dpkg_cppflags}")
string(APPEND CMAKE_EXE_LINKER_FLAGS " ${zt_dpkg_ldflags}")
message(STATUS "dpkg-buildflags ($ENV{DEB_BUILD_MAINT_OPTIONS}): ${CMAKE_CXX_FLAGS} | ${CMAKE_EXE_LINKER_FLAGS}")
