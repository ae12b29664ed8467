# Fuzzing: every target in fuzz/ built with clang 14, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer (at -O1, which builds much faster and fuzzes nearly as fast), then run FUZZ_SECONDS each; a table of runs and findings is
# printed and any finding fails the target. FUZZ_TARGETS picks some targets (default all),
# FUZZ_PARALLEL runs several at once. Replays of the committed inputs run with `make test`.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_PARALLEL ?= 1
FUZZ_TARGETS ?=

.PHONY: fuzz fuzz-build

fuzz-build: linux-deps
	@CC=clang-14 CXX=clang++-14 cmake -S . -B $(FUZZ_BUILD) -G $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only" \
	  -DQEL_FUZZ=ON -DQEL_SANITIZE=ON -DQEL_BUILD_TESTS=OFF -DQEL_LINUX_DEPS=$(LINUX_DEPS) \
	  -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
	@cmake --build $(FUZZ_BUILD) --target fuzzers -j $(JOBS)

fuzz: fuzz-build
	@FUZZ_PARALLEL=$(FUZZ_PARALLEL) ./fuzz/run $(FUZZ_BUILD)/bin $(FUZZ_SECONDS) $(FUZZ_TARGETS)
