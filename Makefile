# The two commands a new machine needs: `make demo` and `make test`.
TEST_BUILD  := build/test
REL_BUILD   := build/release
JOBS        ?= $(shell nproc)
CMAKE_GEN   := -G Ninja
# Lets worktrees and clean clones share compiled objects.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1

.PHONY: bootstrap test bench demo clean fuzz format lint

bootstrap:
	@scripts/bootstrap

# Sanitized build: memory faults and undefined behaviour fail the tests.
test: bootstrap
	cmake -S . -B $(TEST_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug \
	      -DWRENFOLD_SANITIZE=ON -DWRENFOLD_WERROR=ON
	cmake --build $(TEST_BUILD) -j $(JOBS)
	ctest --test-dir $(TEST_BUILD) --output-on-failure -j $(JOBS) $(CTEST_ARGS)

# The program against the local service with a demo workspace (see scripts/demo).
demo: bootstrap
	@scripts/demo

bench: bootstrap
	cmake -S . -B $(REL_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DWRENFOLD_BENCHMARKS=ON
	cmake --build $(REL_BUILD) -j $(JOBS)
	@for b in $(REL_BUILD)/bench/bench_*; do [ -x "$$b" ] && "$$b" || exit 1; done
	@scripts/measure-shell $(REL_BUILD)

# libFuzzer (clang) on the change stream's framing and message handling, for FUZZ_SECONDS.
FUZZ_BUILD   := build/fuzz
FUZZ_SECONDS ?= 60
FUZZ_SOURCES := tests/sync/fuzz/ChangeStreamFuzz.cpp sync/ChangeStream.cpp sync/EventStreamDecoder.cpp \
                sync/Utf8.cpp core/OutsideJson.cpp sync/ApiClient.cpp sync/ApiResult.cpp sync/ServerClock.cpp sync/TimeZone.cpp \
                core/CalendarDay.cpp core/TimeZoneDatabase.cpp core/PosixTimeZone.cpp \
                tests/support/FakeHttp.cpp tests/support/FakeScheduler.cpp tests/support/FakeSecureRandom.cpp
fuzz: bootstrap
	mkdir -p $(FUZZ_BUILD)/corpus
	clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I. \
	        -DUSE_OS_TZDB=1 -DHAS_STRING_VIEW=1 -DONLY_C_LOCALE=1 \
	        $(FUZZ_SOURCES) -ldate-tz -licui18n -licuuc -o $(FUZZ_BUILD)/fuzz_change_stream
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  $(FUZZ_BUILD)/fuzz_change_stream -max_total_time=$(FUZZ_SECONDS) -rss_limit_mb=2048 -max_len=65536 \
	  -dict=tests/sync/fuzz/ChangeStream.dict -print_final_stats=1 $(FUZZ_BUILD)/corpus tests/sync/fuzz/corpus

# One format for the tree; `make lint` checks it, runs clang-tidy (cached) and qmllint.
format:
	git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format -i

lint: bootstrap
	@[ -f $(TEST_BUILD)/compile_commands.json ] || cmake -S . -B $(TEST_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug \
	      -DWRENFOLD_SANITIZE=ON -DWRENFOLD_WERROR=ON
	cmake --build $(TEST_BUILD) -j $(JOBS)
	scripts/lint $(TEST_BUILD)

clean:
	rm -rf build
