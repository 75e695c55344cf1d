# Quorvia desktop. `make run` sets everything up and starts the program against the demo server;
# `make test` sets everything up and runs every test. Both work on a fresh Debian 12 machine.
SHELL := /bin/bash
.DEFAULT_GOAL := build
JOBS ?= $(shell nproc)

# Runs a command under a virtual display when there is no display.
WITH_DISPLAY = $(if $(DISPLAY),,xvfb-run -a -s "-screen 0 1600x1000x24")

.PHONY: setup system-packages build pages configure run test test-cpp test-asan test-pages test-e2e \
        release bench clean

setup: system-packages node_modules/.package-lock.json

system-packages:
	@bash tools/setup-system.sh

node_modules/.package-lock.json: package.json package-lock.json
	npm ci --no-audit --no-fund
	@touch $@

configure: setup
	@[ -f build/build.ninja ] || cmake --preset default

# Each build folder builds its own till pages (into <build>/pages/till/dist) with its own settings;
# `make pages` builds only those of the test and demo build, e.g. for the demo server.
pages: configure
	cmake --build build --target till_pages

build: configure
	cmake --build build -j $(JOBS)

run: build
	bash tools/run.sh

test: build
	$(MAKE) --no-print-directory test-cpp test-pages test-e2e test-asan

test-cpp:
	ctest --test-dir build --output-on-failure -j $(JOBS) --timeout 900

test-pages:
	npm run --if-present lint
	npm run --if-present test:pages
	npm run --if-present test:demo

# The end-to-end suite owns fixed ports and one case mounts a small tmpfs: where the machine allows
# it (root, as in CI) it runs in a private network and mount namespace with its own display.
E2E = node --test --test-concurrency=1 --test-timeout=3600000 tests/e2e/
test-e2e:
	@if unshare --net --mount true 2>/dev/null; then \
	  bash tools/netns-run.sh $(E2E); \
	else \
	  $(WITH_DISPLAY) $(E2E); \
	fi

test-asan: setup
	@[ -f build-asan/build.ninja ] || cmake --preset asan
	cmake --build build-asan -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir build-asan --output-on-failure -j $(JOBS) --timeout 1800 -LE no-asan

# The production build, laid out as the install folder (see README). Its till pages are built into
# build-release/ with the production back end; the test builds keep their own.
release: setup
	@[ -f build-release/build.ninja ] || cmake --preset release
	cmake --build build-release -j $(JOBS)
	bash tools/release/layout.sh build-release dist/quorvia

# The PIN bench builds its 128-bit block filling as WebAssembly with clang and wasm-ld.
bench: build
	@bash tools/setup-system.sh clang-14 lld-14
	bash bench/run.sh

clean:
	rm -rf build build-asan build-release dist
