# Cross build for 64-bit ARM Linux on an x86-64 Debian machine: Debian's cross compiler, the
# aarch64 libraries installed through multiarch (/usr/lib/aarch64-linux-gnu beside the native
# ones), and qemu-user to run what the build made, both the tools the build itself runs (the atlas,
# the DDS seed corpus, GoogleTest's test listing) and the tests under ctest.
# `scripts/install-deps.sh --arm64` installs all of it.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# Multiarch keeps the target's libraries and CMake package files under the usual prefix, in
# lib/aarch64-linux-gnu, and the library architecture above makes find_library and find_package
# look in that folder instead of the native lib/x86_64-linux-gnu; headers not in
# include/aarch64-linux-gnu are the same for both. So there is no separate sysroot to search.

# pkg-config's wrapper for the target reads the aarch64 .pc files only.
set(PKG_CONFIG_EXECUTABLE /usr/bin/aarch64-linux-gnu-pkg-config CACHE FILEPATH "")

# The emulator. `-L /` keeps the dynamic loader and libraries those of multiarch (the host's
# /lib/ld-linux-aarch64.so.1 and /usr/lib/aarch64-linux-gnu), whatever qemu's default prefix is.
find_program(ZT_QEMU_AARCH64 NAMES qemu-aarch64 qemu-aarch64-static REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${ZT_QEMU_AARCH64} -L /)
