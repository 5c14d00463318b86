# The two commands a new machine needs: `make demo` and `make test`.
TEST_BUILD  := build/test
REL_BUILD   := build/release
JOBS        ?= $(shell nproc)
CMAKE_GEN   := -G Ninja
# Lets worktrees and clean clones share compiled objects.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1

.PHONY: bootstrap configure test bench demo clean fuzz format lint bundle package

bootstrap:
	@scripts/bootstrap

# Sanitized build: memory faults and undefined behaviour fail the tests. Precompiled third-party
# headers (cmake/WrenfoldPch.cmake) save a part of its compile time. One configuration serves the
# tests, the linters and the demo, so that none recompiles what another has built.
TEST_CONFIG := -DCMAKE_BUILD_TYPE=Debug -DWRENFOLD_SANITIZE=ON -DWRENFOLD_WERROR=ON -DWRENFOLD_PCH=ON
configure: bootstrap
	cmake -S . -B $(TEST_BUILD) $(CMAKE_GEN) $(TEST_CONFIG)

test: configure
	cmake --build $(TEST_BUILD) -j $(JOBS)
	ctest --test-dir $(TEST_BUILD) --output-on-failure -j $(JOBS) $(CTEST_ARGS)

# The program against the local service with a demo workspace (see scripts/demo).
demo: configure
	@JOBS=$(JOBS) WRENFOLD_DEMO_CONFIGURED=1 scripts/demo

bench: bootstrap
	cmake -S . -B $(REL_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DWRENFOLD_BENCHMARKS=ON
	cmake --build $(REL_BUILD) -j $(JOBS)
	@for b in $(REL_BUILD)/bench/bench_*; do [ -x "$$b" ] && "$$b" || exit 1; done
	@scripts/measure-shell $(REL_BUILD)

# libFuzzer (clang, ASan and UBSan) on every parser of outside input, each for FUZZ_SECONDS.
# A fuzzer is tests/<layer>/fuzz/<Name>Fuzz.cpp with <Name>.dict and a seed corpus <Name>.corpus/
# beside it; FUZZ_SOURCES_<Name> lists the code it needs. What a run finds is kept in
# build/fuzz/corpus/<Name>; the last lines print each fuzzer's executions per second.
FUZZ_BUILD   := build/fuzz
FUZZ_SECONDS ?= 60
FUZZ_CXX     := clang++-16 -std=c++20 -g -O1 -fsanitize=address,undefined -fno-sanitize-recover=undefined -I. \
                -DUSE_OS_TZDB=1 -DHAS_STRING_VIEW=1 -DONLY_C_LOCALE=1
FUZZ_LIBS    := -ldate-tz -licui18n -licuuc -lsodium -larchive
FUZZ_CORE    := core/ApplyEntryCommand.cpp core/CalendarDay.cpp core/DayLabels.cpp core/Duration.cpp \
                core/EntryCommand.cpp core/EntryIndex.cpp core/EntryState.cpp core/Identifiers.cpp core/JsonFields.cpp \
                core/Money.cpp core/OutsideJson.cpp core/PosixTimeZone.cpp core/TimeEntry.cpp \
                core/TimeZoneDatabase.cpp core/UnicodeSpaces.cpp
FUZZ_SOURCES_ChangeStream      := tests/sync/fuzz/ChangeStreamFuzz.cpp sync/ChangeStream.cpp \
                                  sync/EventStreamDecoder.cpp sync/Utf8.cpp sync/ApiClient.cpp sync/ApiResult.cpp \
                                  sync/ServerClock.cpp sync/TimeZone.cpp tests/support/FakeHttp.cpp \
                                  tests/support/FakeScheduler.cpp tests/support/FakeSecureRandom.cpp $(FUZZ_CORE)
FUZZ_SOURCES_EntryCommand      := tests/core/fuzz/EntryCommandFuzz.cpp $(FUZZ_CORE)
FUZZ_SOURCES_DurationAmount    := tests/core/fuzz/DurationAmountFuzz.cpp $(FUZZ_CORE)
FUZZ_SOURCES_LoopbackRequest   := tests/shell/fuzz/LoopbackRequestFuzz.cpp shell/signin/LoopbackRequest.cpp sync/Utf8.cpp
FUZZ_SOURCES_BridgeArguments   := tests/shell/fuzz/BridgeArgumentsFuzz.cpp shell/bridge/Arguments.cpp \
                                  shell/title/TitleText.cpp ui/bridge/RunningTimer.cpp $(FUZZ_CORE)
FUZZ_SOURCES_StoreRestore      := tests/sync/store/fuzz/StoreRestoreFuzz.cpp sync/store/StoreCache.cpp \
                                  sync/store/OutboxItem.cpp sync/store/BootstrapRecord.cpp $(FUZZ_CORE)
FUZZ_SOURCES_UpdateManifest    := tests/shell/update/fuzz/UpdateManifestFuzz.cpp shell/update/UpdateManifest.cpp \
                                  shell/update/UpdateEndpoint.cpp core/SemanticVersion.cpp core/PercentEncoding.cpp \
                                  core/OutsideJson.cpp sync/Utf8.cpp
FUZZ_SOURCES_Minisign          := tests/shell/update/fuzz/MinisignFuzz.cpp shell/update/Minisign.cpp
FUZZ_SOURCES_UpdateArchive     := tests/shell/update/fuzz/UpdateArchiveFuzz.cpp shell/update/UpdateArchive.cpp
FUZZ_SOURCES_HttpResponse      := tests/runtime/fuzz/HttpResponseFuzz.cpp runtime/HttpResponseReader.cpp
FUZZ_SOURCES_MultipartForm     := tests/devserver/fuzz/MultipartFormFuzz.cpp devserver/MultipartForm.cpp
FUZZERS      := ChangeStream EntryCommand DurationAmount LoopbackRequest BridgeArguments StoreRestore \
                UpdateManifest Minisign UpdateArchive HttpResponse MultipartForm
FUZZ_DIR      = $(dir $(firstword $(FUZZ_SOURCES_$(1))))
FUZZ_OBJS     = $(addprefix $(FUZZ_BUILD)/obj/,$(subst .cpp,.o,$(FUZZ_SOURCES_$(1))))

$(FUZZ_BUILD)/obj/%.o: %.cpp
	@mkdir -p $(dir $@)
	$(FUZZ_CXX) -fsanitize=fuzzer-no-link -MMD -MP -c $< -o $@

-include $(shell find $(FUZZ_BUILD)/obj -name '*.d' 2>/dev/null)

.SECONDEXPANSION:
# The objects are shared by the fuzzers; make must not remove them as intermediates.
.SECONDARY:
$(FUZZ_BUILD)/fuzz_%: $$(call FUZZ_OBJS,$$*)
	$(FUZZ_CXX) -fsanitize=fuzzer $^ $(FUZZ_LIBS) -o $@

fuzz: bootstrap $(addprefix $(FUZZ_BUILD)/fuzz_,$(FUZZERS))
	@rm -f $(FUZZ_BUILD)/rates.txt
	@for name in $(FUZZERS); do $(MAKE) --no-print-directory fuzz-run-$$name || exit 1; done
	@echo "== executions per second"; cat $(FUZZ_BUILD)/rates.txt

fuzz-run-%: $(FUZZ_BUILD)/fuzz_%
	@mkdir -p $(FUZZ_BUILD)/corpus/$*
	@echo "== $* for $(FUZZ_SECONDS) s"
	@ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  $< -max_total_time=$(FUZZ_SECONDS) -rss_limit_mb=2048 -max_len=65536 -artifact_prefix=$(FUZZ_BUILD)/$*- \
	  -dict=$(call FUZZ_DIR,$*)$*.dict -print_final_stats=1 $(FUZZ_BUILD)/corpus/$* $(call FUZZ_DIR,$*)$*.corpus \
	  2>$(FUZZ_BUILD)/$*.log || { tail -n 60 $(FUZZ_BUILD)/$*.log; exit 1; }
	@runs=$$(grep -o 'stat::number_of_executed_units: *[0-9]*' $(FUZZ_BUILD)/$*.log | grep -o '[0-9]*$$'); \
	  rate=$$(grep -o 'stat::average_exec_per_sec: *[0-9]*' $(FUZZ_BUILD)/$*.log | grep -o '[0-9]*$$'); \
	  echo "$*: $$rate executions/s ($$runs runs in $(FUZZ_SECONDS) s), no crash" | tee -a $(FUZZ_BUILD)/rates.txt

# One format for the tree; `make lint` checks it, runs clang-tidy (cached) and qmllint.
format:
	git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format -i

lint: bootstrap
	@[ -f $(TEST_BUILD)/compile_commands.json ] || $(MAKE) --no-print-directory configure
	cmake --build $(TEST_BUILD) -j $(JOBS)
	JOBS=$(JOBS) scripts/lint $(TEST_BUILD)

# The relocatable bundle and its update archive in build/bundle (see scripts/make-bundle);
# scripts/sign-update signs the archive. WRENFOLD_UPDATER_PUBLIC_KEY and WRENFOLD_UPDATER_ENDPOINT,
# when set in the environment, become the build's updater settings.
BUNDLE_OUT := build/bundle
UPDATER_SETTINGS := $(if $(WRENFOLD_UPDATER_PUBLIC_KEY),'-DWRENFOLD_UPDATER_PUBLIC_KEY=$(WRENFOLD_UPDATER_PUBLIC_KEY)') \
                    $(if $(WRENFOLD_UPDATER_ENDPOINT),'-DWRENFOLD_UPDATER_ENDPOINT=$(WRENFOLD_UPDATER_ENDPOINT)')
bundle: bootstrap
	cmake -S . -B $(REL_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release $(UPDATER_SETTINGS)
	cmake --build $(REL_BUILD) -j $(JOBS) --target wrenfold-timer
	scripts/make-bundle $(REL_BUILD) $(BUNDLE_OUT)

# The Debian package (debian/, built with debhelper) in build/package, without the self-updater:
# the package manager owns the installed files. `apt install ./build/package/wrenfold-timer_…deb`.
PACKAGE_OUT := build/package
package: bootstrap
	JOBS=$(JOBS) scripts/make-package $(PACKAGE_OUT)

clean:
	rm -rf build
