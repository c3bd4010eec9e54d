# Two commands do everything on a fresh machine: `make run` and `make test`.
BUILD ?= build
JOBS  ?= $(shell nproc 2>/dev/null || echo 2)

# Chromium (inside Qt WebEngine) refuses to run as root without this.
ifeq ($(shell id -u),0)
ROOT_ENV := QTWEBENGINE_DISABLE_SANDBOX=1
endif

.PHONY: all deps configure build run test bench screenshots clean fuzz asan install package

all: build

deps:
	bash scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release

build: configure
	cmake --build $(BUILD) -j$(JOBS)

run: build
	$(ROOT_ENV) $(BUILD)/bin/terravant

test: build
	cd $(BUILD) && $(ROOT_ENV) QT_QPA_PLATFORM=offscreen ctest --output-on-failure

bench: build
	cmake --build $(BUILD) -j$(JOBS) --target benchmarks
	@set -e; for b in $(BUILD)/bin/bench_*; do \
	  echo "== $$b"; $(ROOT_ENV) QT_QPA_PLATFORM=offscreen $$b; done

screenshots: configure
	$(ROOT_ENV) bash scripts/screenshots.sh $(BUILD)

# Fuzzing with libFuzzer: a clang build of its own in build-fuzz, each target (the three
# readers, and rows through every writer and back) run for FUZZ_SECONDS on a corpus
# seeded from the fixtures. Inputs that crash are copied to fuzz/corpus/<target>/, which
# the ordinary tests replay. The targets keep the readers' warnings off standard output
# and standard error, so -close_fd_mask=1 leaves the fuzzer at full speed.
FUZZ_SECONDS ?= 60
fuzz:
	@command -v clang++ >/dev/null || { echo "fuzz: clang++ not found"; exit 1; }
	CC=clang CXX=clang++ cmake -S fuzz -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build-fuzz -j$(JOBS)
	python3 fuzz/make_seeds.py tests/fixtures/io build-fuzz/corpus
	@set -e; for t in csv kml shapefile write_read; do \
	  echo "== fuzz_$$t"; mkdir -p build-fuzz/crashes/$$t fuzz/corpus/$$t; \
	  build-fuzz/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -max_len=65536 -rss_limit_mb=2048 -timeout=10 -close_fd_mask=1 \
	    -artifact_prefix=build-fuzz/crashes/$$t/ build-fuzz/corpus/$$t \
	    || { cp build-fuzz/crashes/$$t/* fuzz/corpus/$$t/ 2>/dev/null; exit 1; }; \
	done

# make test under AddressSanitizer and UndefinedBehaviorSanitizer, in a build of its own
# (build-asan). UBSan stops at its first report. Leaks are not checked: Qt WebEngine
# keeps its process-wide allocations until exit, and its bundled Chromium frees some
# objects through a base of another size (new-delete-type-mismatch inside
# libQt6WebEngineCore), which is not ours to mend.
ASAN_FLAGS := -O1 -fsanitize=address,undefined -fno-omit-frame-pointer
asan: deps
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS="$(ASAN_FLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
	cmake --build build-asan -j$(JOBS)
	cd build-asan && $(ROOT_ENV) QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0:new_delete_type_mismatch=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure

clean:
	rm -rf $(BUILD)

# Installs both programs, the resources, the desktop entry and the icon under $(PREFIX)
# (DESTDIR is honoured for staging).
PREFIX ?= /usr/local
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# A Debian package with its runtime dependencies declared, in $(BUILD).
package: build
	cd $(BUILD) && cpack -G DEB
