# Two commands do everything on a fresh machine: `make run` and `make test`.
BUILD ?= build
JOBS  ?= $(shell nproc 2>/dev/null || echo 2)

# Chromium (inside Qt WebEngine) refuses to run as root without this.
ifeq ($(shell id -u),0)
ROOT_ENV := QTWEBENGINE_DISABLE_SANDBOX=1
endif

.PHONY: all deps configure build run test bench screenshots clean install package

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
