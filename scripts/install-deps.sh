#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the game need.
# Idempotent and quiet when everything is already there.
set -euo pipefail

packages=(
  cmake ninja-build g++ make pkg-config clang clang-format libclang-rt-14-dev
  # The shell scripts' check (make check-shell).
  shellcheck
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libx11-dev libxdamage-dev libfreetype-dev libfontconfig-dev libpng-dev
  # A virtual display and xwininfo, for the end-to-end run whose display goes away; keys sent to
  # the window and its screenshots (xdotool, xwd), for the window's scale and fullscreen and the recorder's run.
  xvfb x11-utils xdotool x11-apps
  # FFmpeg's libraries, for zantoria-replay's --video.
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev
  # The scoreboard server: HTTP, SQLite, libcrypto (SHA-256, HMAC, random), ICU (names' NFC and
  # character classes), JSON; libpq for a board on PostgreSQL, and a PostgreSQL server of the
  # tests' own.
  libcpp-httplib-dev libsqlite3-dev libssl-dev libicu-dev nlohmann-json3-dev
  libpq-dev postgresql
  fonts-ipafont-gothic fonts-dejavu-core
  desktop-file-utils appstream man-db
  # Mesa's software OpenGL through EGL, which the device benchmark compares the device with.
  libegl-dev libgl-dev libgl1-mesa-dri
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
  # dpkg-shlibdeps, dpkg-buildflags and the file type probe the package build runs; the package's
  # checkers (hardening-check is in devscripts).
  packages+=(dpkg-dev file lintian devscripts)
fi
if [ "${1:-}" = "--web" ]; then
  # Debian's Emscripten and the JavaScript parser its tools load; Node and npm for the page's
  # test, which drives the system's Chromium.
  packages+=(emscripten node-acorn nodejs chromium)
  # A Node.js from elsewhere brings its own npm and conflicts with Debian's.
  command -v npm >/dev/null || packages+=(npm)
fi
foreign_arch=""
if [ "${1:-}" = "--arm64" ]; then
  # The cross compiler, the emulator that runs the tests, and the libraries for aarch64 through
  # multiarch: they install beside the amd64 ones, which must then be at the same version.
  foreign_arch=arm64
  packages+=(crossbuild-essential-arm64 qemu-user
    libsdl2-dev:arm64 libx11-dev:arm64 libfreetype-dev:arm64 libfontconfig-dev:arm64 libpng-dev:arm64
    libgtest-dev:arm64 libgmock-dev:arm64 pkgconf:arm64
    libcpp-httplib-dev:arm64 libsqlite3-dev:arm64 libssl-dev:arm64 libicu-dev:arm64)
fi

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
if [ -n "$foreign_arch" ] && ! dpkg --print-foreign-architectures | grep -qx "$foreign_arch"; then
  echo "install-deps: adding the $foreign_arch architecture to dpkg"
  "${sudo[@]}" dpkg --add-architecture "$foreign_arch"
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# apt waits for the dpkg lock (DPkg::Lock::Timeout) but not for the package lists' or the
# downloads' lock, which another apt (a fresh machine's own updates) may hold: a command refused
# for a lock is tried again until the lock is free, up to the same bound.
lock_timeout=${INSTALL_DEPS_LOCK_TIMEOUT:-600}
lock_poll=${INSTALL_DEPS_LOCK_POLL:-1}  # seconds between tries
apt_waiting() {
  local started=$SECONDS told=0 errors
  until errors=$("${sudo[@]}" apt-get -o DPkg::Lock::Timeout="$lock_timeout" "$@" 2>&1 >/dev/null); do
    if ! grep -qE 'Could not get lock|Unable to lock' <<<"$errors"; then
      printf '%s\n' "$errors" >&2
      exit 1
    fi
    if [ $((SECONDS - started)) -ge "$lock_timeout" ]; then
      echo "install-deps: apt is still locked by another apt after ${lock_timeout} s; stopping" >&2
      printf '%s\n' "$errors" >&2
      exit 1
    fi
    if [ "$told" -eq 0 ]; then
      echo "install-deps: another apt holds its lock; waiting for it (up to ${lock_timeout} s)" >&2
      told=1
    fi
    sleep "$lock_poll"
  done
  if [ -n "$errors" ]; then printf '%s\n' "$errors" >&2; fi
}
apt_waiting update -qq
# Installing must never take anything away (a foreign architecture's library at another version
# than the native one would): ask apt first and stop if it would remove a package.
removals=$(apt-get -s -o DPkg::Lock::Timeout="$lock_timeout" install --no-install-recommends "${missing[@]}" |
  sed -n 's/^Remv \([^ ]*\).*/\1/p')
if [ -n "$removals" ]; then
  echo "install-deps: installing would remove ${removals//$'\n'/ }; stopping before it does" >&2
  exit 1
fi
apt_waiting install -y -qq --no-install-recommends "${missing[@]}"
