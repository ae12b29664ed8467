# The whole project and its whole test suite under AddressSanitizer (with LeakSanitizer) and
# UndefinedBehaviorSanitizer, in a build folder of its own. `make test` runs it after the
# plain suite (prerequisites run in the order they were added; the plain one comes first).
#
# Most of the suite runs the built executable as a child process, and a child's report must
# fail the run even where the test expected the child to fail: every report is written to a
# file below $(SANITIZE_BUILD)/sanitizer-reports, and any such file fails the target.
SANITIZE_BUILD ?= build-asan
SANITIZE_REPORTS = $(abspath $(SANITIZE_BUILD))/sanitizer-reports
# Debug (-O0) compiles fastest, and the suite is bound by process start-ups rather than by
# code speed; ccache is used when it is installed. Line tables (-g1) are all a sanitizer's
# report needs; they take less to compile and link than full debug information, and the
# executable the installer tests copy and hash several times is 123 MB instead of 144 MB.
SANITIZE_CMAKE_FLAGS = -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1 \
  -DQEL_SANITIZE=ON -DQEL_LINUX_DEPS=$(LINUX_DEPS) \
  $(if $(shell command -v ccache),-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
SANITIZE_ASAN_OPTIONS = halt_on_error=1:detect_leaks=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=0:log_path=$(SANITIZE_REPORTS)/asan
SANITIZE_UBSAN_OPTIONS = halt_on_error=1:print_stacktrace=1:log_path=$(SANITIZE_REPORTS)/ubsan

.PHONY: configure-sanitize build-sanitize test-sanitize

test: test-sanitize

configure-sanitize: linux-deps
	@cmake -S . -B $(SANITIZE_BUILD) -G $(GENERATOR) $(SANITIZE_CMAKE_FLAGS) >/dev/null

build-sanitize: configure-sanitize
	@cmake --build $(SANITIZE_BUILD) -j $(JOBS)

test-sanitize: build-sanitize
	@rm -rf $(SANITIZE_REPORTS) && mkdir -p $(SANITIZE_REPORTS)
	@cd $(SANITIZE_BUILD) && \
	  ASAN_OPTIONS='$(SANITIZE_ASAN_OPTIONS)' UBSAN_OPTIONS='$(SANITIZE_UBSAN_OPTIONS)' \
	  ctest --output-on-failure -j $(JOBS); status=$$?; \
	  if [ -n "$$(ls -A $(SANITIZE_REPORTS))" ]; then \
	    for report in $(SANITIZE_REPORTS)/*; do echo "== $$report"; cat "$$report"; done; \
	    echo "test-sanitize: sanitizer reports above (also in $(SANITIZE_REPORTS))"; exit 1; \
	  fi; \
	  exit $$status
