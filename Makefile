# The commands of README.md. Every target installs what is missing first.
SANITIZE ?= 0
ifeq ($(SANITIZE),1)
BUILD_DIR ?= build-sanitize
CMAKE_ARGS += -DZT_SANITIZE=ON -DZT_BENCH=OFF
else
BUILD_DIR ?= build
endif
CMAKE_ARGS += -DCMAKE_BUILD_TYPE=RelWithDebInfo
# The test targets hold the tree to no warnings at all.
TEST_CMAKE_ARGS = -DZT_WERROR=ON
FUZZ_SECONDS ?= 600

.PHONY: deps configure build test run fuzz format install package test-package windows \
	windows-package test-windows golden test-arm64

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_ARGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR)

test: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_ARGS) $(TEST_CMAKE_ARGS) >/dev/null
	@cmake --build $(BUILD_DIR)
	@ctest --test-dir $(BUILD_DIR) --output-on-failure

# The same suite built by Clang, in a folder of its own.
CLANG_BUILD_DIR ?= build-clang

.PHONY: test-clang

test-clang: deps
	@cmake -S . -B $(CLANG_BUILD_DIR) -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
		-DCMAKE_BUILD_TYPE=RelWithDebInfo $(TEST_CMAKE_ARGS) >/dev/null
	@cmake --build $(CLANG_BUILD_DIR)
	@ctest --test-dir $(CLANG_BUILD_DIR) --output-on-failure

fuzz: build
	@sh $(BUILD_DIR)/fuzz/run_fuzz_dds.sh $(FUZZ_SECONDS)

format:
	@bash scripts/format.sh

# Only the game and its atlas, then the game from their folder.
run: configure
	@cmake --build $(BUILD_DIR) --target zantoria tex1_atlas
	@cd $(BUILD_DIR)/bin && ./zantoria

# The installed game under PREFIX, below DESTDIR when given, as packagers lay it out.
PREFIX ?= /usr/local

install: build
	@DESTDIR='$(DESTDIR)' cmake --install $(BUILD_DIR) --prefix '$(PREFIX)'

# The Debian package, zantoria_<version>_<arch>.deb in $(BUILD_DIR)/package, and its check.
package: build
	@bash scripts/install-deps.sh --package
	@cmake --build $(BUILD_DIR) --target package

test-package: package
	@bash scripts/check-package.sh $(BUILD_DIR)

# The Windows build: zantoria.exe cross-built with mingw-w64, the atlas from the Linux tree's own
# tool beside it; the Linux tree also builds the screenshot reader the check under Wine uses.
WINDOWS_BUILD_DIR ?= build-windows

windows:
	@bash scripts/install-deps.sh --windows
	@cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build build --target tex1_atlas xwd_probe
	@cmake -S . -B $(WINDOWS_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64-x86_64.cmake \
		-DZT_NATIVE_BUILD_DIR=$(CURDIR)/build $(WINDOWS_CMAKE_ARGS) >/dev/null
	@cmake --build $(WINDOWS_BUILD_DIR)
	@cmake -E copy_if_different build/bin/tex1.dds $(WINDOWS_BUILD_DIR)/bin/tex1.dds

# zantoria-<version>-windows-x64.zip in $(WINDOWS_BUILD_DIR)/package: the stripped exe, the atlas and
# a README.
windows-package: windows
	@cmake --build $(WINDOWS_BUILD_DIR) --target windows-package

test-windows: WINDOWS_CMAKE_ARGS = $(TEST_CMAKE_ARGS)
test-windows: windows-package
	@bash scripts/test-windows.sh $(WINDOWS_BUILD_DIR) build/bin/xwd_probe

# The web build: zantoria.js, zantoria.wasm and zantoria.data (tex1.dds) with index.html in
# build-web/, built by Debian's Emscripten. The Linux tree's tools make the atlas and the text
# tables first. Debian's Emscripten finds its JavaScript parser through NODE_PATH.
WEB_BUILD_DIR ?= build-web
WEB_ENV = NODE_PATH=/usr/share/nodejs

.PHONY: web test-web bench-web

web:
	@bash scripts/install-deps.sh --web
	@cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build build --target tex1_atlas zantoria-glyph-table
	@$(WEB_ENV) cmake -S . -B $(WEB_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release \
		-DCMAKE_TOOLCHAIN_FILE=/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake \
		-DZT_GLYPH_TABLE_TOOL=$(CURDIR)/build/bin/zantoria-glyph-table \
		-DZT_ATLAS=$(CURDIR)/build/bin/tex1.dds $(WEB_CMAKE_ARGS) >/dev/null
	@$(WEB_ENV) cmake --build $(WEB_BUILD_DIR)

# The page in the system's Chromium, headless; screenshots in build-web/test-artifacts/.
test-web: WEB_CMAKE_ARGS = $(TEST_CMAKE_ARGS)
test-web: web
	@$(WEB_ENV) cmake --build $(WEB_BUILD_DIR) --target zantoria_no_atlas
	@cd tests/web && npm ci --no-audit --no-fund --loglevel=error
	@node tests/web/test_web.mjs $(WEB_BUILD_DIR)

# The device's frame per scene and span kernel, timed in headless Chromium (bench/web).
bench-web: web
	@$(WEB_ENV) cmake --build $(WEB_BUILD_DIR) --target device_scenes
	@cd tests/web && npm ci --no-audit --no-fund --loglevel=error
	@node tests/web/bench_page.mjs $(WEB_BUILD_DIR)

# Rewrites the recorded golden traces from the replay tool of this tree; when that is right is
# said in tests/replay/golden/README.md.
GOLDEN_DIR := tests/replay/golden
golden: build
	@$(BUILD_DIR)/bin/zantoria-replay --seed 3 --frames 500 --input $(GOLDEN_DIR)/mixed_input.txt \
		> $(GOLDEN_DIR)/mixed.tmp
	@mv $(GOLDEN_DIR)/mixed.tmp $(GOLDEN_DIR)/mixed_500_trace.txt
	@bash -o pipefail -c '$(BUILD_DIR)/bin/zantoria-replay --seed 11 --frames 30000 \
		--input $(GOLDEN_DIR)/long_input.txt | sha256sum | cut -c1-64 > $(GOLDEN_DIR)/long.tmp'
	@mv $(GOLDEN_DIR)/long.tmp $(GOLDEN_DIR)/long_30000.sha256
	@git status --short $(GOLDEN_DIR)

# The aarch64 build, cross-compiled with Debian's cross GCC against the multiarch arm64 libraries,
# its suite run under qemu-user (cmake/aarch64-linux-gnu.cmake). The emulated tests are bound by
# processor time, so they run side by side.
ARM64_BUILD_DIR ?= build-arm64
ARM64_TEST_JOBS ?= 6
# What cannot run under the emulator (README, arm64): a 48 MiB address-space limit, which the
# emulator alone exceeds; the installed launcher and replay tool started by path from a shell,
# which has no way to run an aarch64 program (the launcher test also reads the game's own process
# image, there the emulator's).
ARM64_LEFT_OUT = ReplayCliTest.RunningOutOfMemoryIsOneLineAndStatusOne \
	InstalledTree.LauncherStartsTheGameInItsDataFolder \
	InstalledTree.ReplayDrawsTheTexturedShipFromAnotherFolder
empty :=
space := $(empty) $(empty)

test-arm64:
	@bash scripts/install-deps.sh --arm64
	@cmake -S . -B $(ARM64_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/aarch64-linux-gnu.cmake \
		-DZT_BENCH=OFF -DZT_FUZZ=OFF -DZT_WERROR=ON >/dev/null
	@cmake --build $(ARM64_BUILD_DIR)
	@ctest --test-dir $(ARM64_BUILD_DIR) --output-on-failure -j $(ARM64_TEST_JOBS) \
		-E '^($(subst $(space),|,$(strip $(ARM64_LEFT_OUT))))$$'
