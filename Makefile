# The two commands a new machine needs: `make demo` and `make test`.
TEST_BUILD  := build/test
REL_BUILD   := build/release
JOBS        ?= $(shell nproc)
CMAKE_GEN   := -G Ninja
# Lets worktrees and clean clones share compiled objects.
export CCACHE_BASEDIR := $(CURDIR)

.PHONY: bootstrap test bench demo clean

bootstrap:
	@scripts/bootstrap

# Sanitized build: memory faults and undefined behaviour fail the tests.
test: bootstrap
	cmake -S . -B $(TEST_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug \
	      -DWRENFOLD_SANITIZE=ON -DWRENFOLD_WERROR=ON
	cmake --build $(TEST_BUILD) -j $(JOBS)
	ctest --test-dir $(TEST_BUILD) --output-on-failure -j $(JOBS) $(CTEST_ARGS)

bench: bootstrap
	cmake -S . -B $(REL_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DWRENFOLD_BENCHMARKS=ON
	cmake --build $(REL_BUILD) -j $(JOBS)
	@for b in $(REL_BUILD)/bench/bench_*; do [ -x "$$b" ] && "$$b" || exit 1; done

clean:
	rm -rf build
