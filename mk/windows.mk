# The Windows build: cross-compiled with mingw-w64 against a prefix of cross-built
# libraries kept in the user's cache (outside the clone, so that fresh clones reuse it);
# the unit tests run under wine.
#   make windows        build/win/bin/qel.exe and qel-stamp.exe
#   make test-windows   the unit tests, and qel.exe in front of a git for Windows, under wine
WIN_BUILD ?= build/win
WIN_DEPS ?= $(QEL_CACHE)/windows-deps
WIN_GIT ?= $(QEL_CACHE)/windows-git
WIN_WINEPREFIX ?= $(QEL_CACHE)/wine
WIN_LAUNCHER := $(if $(shell command -v ccache 2>/dev/null),-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

.PHONY: windows windows-deps windows-git windows-configure test-windows

windows-deps:
	@./scripts/build-windows-deps $(WIN_DEPS)

# git for Windows for the end-to-end tests, built against the prefix's libcurl.
windows-git: windows-deps
	@WIN_DEPS=$(WIN_DEPS) JOBS=$(JOBS) ./scripts/build-windows-git $(WIN_GIT)

windows-configure: windows-deps
	@cmake -S . -B $(WIN_BUILD) -G $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
	  -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/toolchain-mingw64.cmake \
	  -DQEL_WINDOWS_DEPS=$(WIN_DEPS) -DQEL_WINDOWS_GIT=$(WIN_GIT) -DQEL_WINEPREFIX=$(WIN_WINEPREFIX) -DQEL_BUILD_TESTS=ON $(WIN_LAUNCHER) >/dev/null

windows: windows-configure
	@cmake --build $(WIN_BUILD) --target qel qel-stamp -j $(JOBS)

test-windows: windows-configure windows-git
	@cmake --build $(WIN_BUILD) -j $(JOBS)
	@./scripts/test-windows $(WIN_BUILD) $(WIN_WINEPREFIX)
