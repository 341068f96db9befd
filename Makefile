# The commands of README.md, each over a preset of CMakePresets.json; each installs what is missing
# first (scripts/install-deps.sh and its flavours).
PRESET = $(if $(filter 1,$(SANITIZE)),sanitize,default)
FUZZ_SECONDS ?= 600
PREFIX ?= /usr/local
NPM_CI = cd tests/web && npm ci --no-audit --no-fund --loglevel=error

.PHONY: deps configure build test run fuzz format golden install package test-package bench \
	test-display test-clang test-tsan test-arm64 native-tools windows windows-package test-windows \
	web test-web bench-web measure-pace serve check-format check-shell

deps: ; @bash scripts/install-deps.sh
configure: deps
	@cmake --preset $(PRESET) >/dev/null
build: configure
	@cmake --build --preset $(PRESET)
test: deps
	@cmake --workflow --preset $(PRESET)
test-display: deps ; @cmake --workflow --preset display
test-clang: deps ; @cmake --workflow --preset clang
# The suites with threads under ThreadSanitizer (the device, the video writer, the server).
test-tsan: deps ; @cmake --workflow --preset tsan
test-arm64:
	@bash scripts/install-deps.sh --arm64 && cmake --workflow --preset arm64
# The frame pace and processor share with the resting and the spinning clock (bench/README.md).
measure-pace: build ; @bash bench/host/measure_pace.sh build
bench: deps ; @cmake --workflow --preset bench
run: configure
	@cmake --build --preset run && build/bin/zantoria
# Each fuzzer in turn, FUZZ_SECONDS each: the DDS decoder, the recorded-run reader.
fuzz: build ; @sh build/fuzz/run_fuzz_dds.sh $(FUZZ_SECONDS) && sh build/fuzz/run_fuzz_zrp.sh $(FUZZ_SECONDS)
format: ; @bash scripts/format.sh
check-format: deps ; @bash scripts/format.sh --check
check-shell: deps ; @bash scripts/check-shell.sh
# The web build's site and the scoreboard server, started on its defaults (127.0.0.1:8080), which
# serves that site.
serve: web
	@cmake --build --preset default --target zantoria-server && ./build/bin/zantoria-server
golden: build ; @bash scripts/golden.sh build
# PREFIX, DESTDIR and the tree installed from (INSTALL_TREE, build/ by default) reach the shell as
# given, quotes, spaces and $ included.
sq = '$(subst ','\'',$(1))'
INSTALL_TREE ?= build
install: build
	@DESTDIR=$(call sq,$(value DESTDIR)) cmake --install $(call sq,$(value INSTALL_TREE)) \
		--prefix $(call sq,$(value PREFIX))
package:
	@bash scripts/install-deps.sh --package && cmake --workflow --preset package
test-package: package
	@bash scripts/check-package.sh build-package

# The cross builds take the atlas, the icons and the text tables from the Linux tree's tools.
native-tools: configure ; @cmake --build --preset native-tools
windows: native-tools
	@bash scripts/install-deps.sh --windows && cmake --workflow --preset windows
windows-package: windows
test-windows: windows
	@bash scripts/test-windows.sh build-windows build/bin/xwd_probe
web: native-tools
	@bash scripts/install-deps.sh --web && cmake --workflow --preset web
test-web: web
	@cmake --build --preset web-no-atlas && $(NPM_CI)
	@node tests/web/test_web.mjs build-web
bench-web: web
	@cmake --build --preset bench-web && $(NPM_CI)
	@node tests/web/bench_page.mjs build-web
