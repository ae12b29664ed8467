# `make dist`: the release files, from clean Release build folders of their own: stripped
# executables for linux/amd64 (fully static) and windows/amd64 (through the cross build of windows.mk),
# each with its .sha256, and the `latest` file, laid out below $(DIST_OUT) exactly as the
# release server serves them (docs/administration.md). QEL_RELEASE sets the version.
DIST_BUILD ?= build-dist
DIST_OUT ?= dist
DIST_RELEASE_FLAG = $(if $(QEL_RELEASE),-DQEL_RELEASE=$(QEL_RELEASE))

.PHONY: dist

dist: linux-deps windows-deps
	@rm -rf $(DIST_BUILD) $(DIST_OUT)
	@cmake -S . -B $(DIST_BUILD)/linux -G $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DQEL_BUILD_TESTS=OFF \
	  -DQEL_LINUX_DEPS=$(LINUX_DEPS) $(DIST_RELEASE_FLAG) >/dev/null
	@cmake --build $(DIST_BUILD)/linux --target qel -j $(JOBS)
	@cmake -S . -B $(DIST_BUILD)/windows -G $(GENERATOR) -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/toolchain-mingw64.cmake -DQEL_WINDOWS_DEPS=$(WIN_DEPS) \
	  -DQEL_BUILD_TESTS=OFF $(DIST_RELEASE_FLAG) >/dev/null
	@cmake --build $(DIST_BUILD)/windows --target qel -j $(JOBS)
	@./scripts/dist $(DIST_OUT) \
	  "$$(sed -n 's/^QEL_RELEASE:STRING=//p' $(DIST_BUILD)/linux/CMakeCache.txt)" \
	  linux/amd64=$(DIST_BUILD)/linux/bin/qel windows/amd64=$(DIST_BUILD)/windows/bin/qel.exe
