# All set-up goes through these targets: each installs what is missing first.
# Further targets (benchmarks, fuzzing, sanitizer and Windows builds) live in mk/*.mk.
BUILD ?= build
GENERATOR ?= Ninja
JOBS ?= $(shell nproc)

.PHONY: all deps configure build test test-plain demo clean

all: build

deps:
	@./scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# `make test` runs every suite; mk/*.mk files add theirs as prerequisites of `test`.
test: test-plain

test-plain: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The demo needs the executable and the installer stamper, not the tests.
demo: configure
	@cmake --build $(BUILD) -j $(JOBS) --target qel qel-stamp
	@./scripts/demo

clean:
	rm -rf $(BUILD)

-include mk/*.mk
