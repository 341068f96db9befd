#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the game need.
# Idempotent and quiet when everything is already there.
set -euo pipefail

packages=(
  cmake ninja-build g++ make pkg-config clang clang-format libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libx11-dev libfreetype-dev libfontconfig-dev libpng-dev
  # A virtual display and xwininfo, for the end-to-end run whose display goes away.
  xvfb x11-utils
  fonts-ipafont-gothic fonts-dejavu-core
  desktop-file-utils appstream man-db
)
if [ "${1:-}" = "--windows" ]; then
  # The cross compiler and GoogleTest's sources; Wine with what it only recommends but the check
  # needs (Mesa's software OpenGL for Direct3D in the virtual display, the X extensions its
  # display driver loads); the display, the input and screenshot tools.
  packages+=(g++-mingw-w64-x86-64-posix mingw-w64-tools googletest
    wine wine64 libgl1-mesa-dri libglx-mesa0 libxrender1 libxrandr2 libxi6 libxcursor1
    libxinerama1 libxcomposite1 libxfixes3 libxxf86vm1
    xvfb xdotool x11-apps x11-utils imagemagick
    unzip icoutils)
fi
if [ "${1:-}" = "--package" ]; then
  # dpkg-shlibdeps and the file type probe the package build runs; the package's checker.
  packages+=(dpkg-dev file lintian)
fi
if [ "${1:-}" = "--web" ]; then
  # Debian's Emscripten and the JavaScript parser its tools load; Node and npm for the page's
  # test, which drives the system's Chromium.
  packages+=(emscripten node-acorn nodejs chromium)
  # A Node.js from elsewhere brings its own npm and conflicts with Debian's.
  command -v npm >/dev/null || packages+=(npm)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "install-deps: installing ${missing[*]}"
sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq
"${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
