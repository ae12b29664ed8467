# All set-up goes through these targets: each installs what is missing first.
# Further targets (benchmarks, fuzzing, sanitizer and Windows builds) live in mk/*.mk.
BUILD ?= build
GENERATOR ?= Ninja
JOBS ?= $(shell nproc)

QEL_CACHE ?= $(or $(XDG_CACHE_HOME),$(HOME)/.cache)/qel
# The static libcurl, OpenSSL and c-ares that every Linux build links, kept in the user's
# cache (outside the clone, so that fresh clones reuse it).
LINUX_DEPS ?= $(QEL_CACHE)/linux-deps
# ccache (installed by install-deps) keeps rebuilds of a second clone or worktree short.
LAUNCHER := $(if $(shell command -v ccache 2>/dev/null),-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

.PHONY: all deps linux-deps configure build test test-plain demo clean

all: build

deps:
	@./scripts/install-deps

linux-deps: deps
	@JOBS=$(JOBS) ./scripts/build-linux-deps $(LINUX_DEPS)

configure: linux-deps
	@cmake -S . -B $(BUILD) -G $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQEL_LINUX_DEPS=$(LINUX_DEPS) $(LAUNCHER) >/dev/null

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
