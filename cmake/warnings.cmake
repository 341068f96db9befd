# Flags every target of the project shares.
add_compile_options(-Wall -Wextra)
# Off by default: a compiler release with new warnings must not break a user's or a packager's
# build. The presets turn it on (all but the package build), and so CI.
if(ZT_WERROR)
  add_compile_options(-Werror)
endif()
# The simulation must give the same trace on every build: no fused multiply-add, no fast math.
add_compile_options(-ffp-contract=off -fno-fast-math)

if(EMSCRIPTEN)
  # WebAssembly SIMD carries the portable span kernel. The SSE2 kernels build there too, on
  # Emscripten's mapping of the intrinsics, but draw slower than the portable one in the
  # browser, so only a build for measuring them has them (make bench-web WEB_SSE2=ON).
  option(ZT_WEB_SSE2 "Also build the SSE2 span kernels on WebAssembly SIMD" OFF)
  add_compile_options(-msimd128)
  if(ZT_WEB_SSE2)
    add_compile_options(-msse2)
  endif()
  add_compile_options("SHELL:-include ${CMAKE_SOURCE_DIR}/web/compat/library_gaps.h")
endif()

if(ZT_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
if(ZT_TSAN)
  if(ZT_SANITIZE)
    message(FATAL_ERROR "ThreadSanitizer and AddressSanitizer cannot be built together")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
