# `make bench`: a Release build with the benchmarks in build-bench, then the whole-process
# and inner-loop measurements (bench/run.py); the table is printed and written as JSON to
# build/bench/results.json; then the round-trip rows over a delaying loopback link (bench/net.py,
# build/bench/net.json). Not part of `make test`: benchmarks assert nothing.
BENCH_BUILD ?= build-bench
BENCH_OUT ?= build/bench

.PHONY: bench

bench: linux-deps
	@cmake -S . -B $(BENCH_BUILD) -G $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DQEL_BUILD_BENCH=ON -DQEL_BUILD_TESTS=OFF -DQEL_LINUX_DEPS=$(LINUX_DEPS) $(LAUNCHER) >/dev/null
	@cmake --build $(BENCH_BUILD) -j $(JOBS) --target qel qel-stamp qel_bench_inner qel_bench_linecheck qel_bench_exec_git qel_bench_probe_git qel_bench_run_list
	@python3 bench/run.py --build $(BENCH_BUILD) --out $(BENCH_OUT)
	@python3 bench/net.py --build $(BENCH_BUILD) --out $(BENCH_OUT)
