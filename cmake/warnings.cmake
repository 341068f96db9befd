# Flags every target of the project shares.
# The simulation must give the same trace on every build: no fused multiply-add, no fast math.
add_compile_options(-Wall -Wextra -Werror -ffp-contract=off -fno-fast-math)

if(EMSCRIPTEN)
  # The SSE2 intrinsics map onto WebAssembly SIMD.
  add_compile_options(-msimd128 -msse2)
  add_compile_options("SHELL:-include ${CMAKE_SOURCE_DIR}/web/compat/library_gaps.h")
endif()

if(ZT_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Every project target sees the repository root, so includes read "game/world.h".
include_directories(${CMAKE_SOURCE_DIR})
