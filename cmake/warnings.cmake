# Flags every target of the project shares.
add_compile_options(-Wall -Wextra)
# Off by default: a compiler release with new warnings must not break a user's or a packager's
# build. The presets turn it on (all but the package build), and so CI.
if(ZT_WERROR)
  add_compile_options(-Werror)
endif()
# GCC 12's -Wrestrict reports overlapping copies inside libstdc++'s std::string when a string is
# built with + at -O3 (Release), where none can happen; every other build and compiler keeps it.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options($<$<CONFIG:Release>:-Wno-restrict>)
endif()
# The simulation must give the same trace on every build: no fused multiply-add, no fast math.
add_compile_options(-ffp-contract=off -fno-fast-math)

if(EMSCRIPTEN)
  # WebAssembly SIMD carries the four-pixel span kernel.
  add_compile_options(-msimd128)
  # The build for cross-origin isolated pages: shared memory, so the device draws on workers.
  # Every object is built for it, or the link refuses shared memory.
  if(ZT_WEB_THREADS)
    add_compile_options(-pthread)
    add_link_options(-pthread)
  endif()
  add_compile_options("SHELL:-include ${CMAKE_SOURCE_DIR}/web/compat/library_gaps.h")
endif()

if(ZT_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  # The sanitizers' checks leave GCC's flow analysis seeing uninitialised values that are not
  # (inside <regex> at -O2, for one); the other builds keep the warning.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-maybe-uninitialized)
  endif()
endif()
if(ZT_TSAN)
  if(ZT_SANITIZE)
    message(FATAL_ERROR "ThreadSanitizer and AddressSanitizer cannot be built together")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
