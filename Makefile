# The commands of README.md. Every target installs what is missing first.
SANITIZE ?= 0
ifeq ($(SANITIZE),1)
BUILD_DIR ?= build-sanitize
CMAKE_ARGS += -DZT_SANITIZE=ON -DZT_BENCH=OFF
else
BUILD_DIR ?= build
endif
CMAKE_ARGS += -DCMAKE_BUILD_TYPE=RelWithDebInfo
FUZZ_SECONDS ?= 600

.PHONY: deps configure build test run format

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_ARGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR)

test: build
	@ctest --test-dir $(BUILD_DIR) --output-on-failure

fuzz: build
	@sh $(BUILD_DIR)/fuzz/run_fuzz_dds.sh $(FUZZ_SECONDS)

format:
	@bash scripts/format.sh

run: build
	@cd $(BUILD_DIR)/bin && ./zantoria
