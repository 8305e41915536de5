# Every way to build, run and check the project; the README needs only `make run` and `make test`.
SHELL := /bin/bash
FUZZ_SECONDS ?= 600
BENCH_SIZE_MB ?= 1024

.PHONY: deps build install package run run-server test test-assistants update-assistants format bench bench-idle bench-server fuzz screenshots clean

deps:
	@scripts/install-deps.sh

build: deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release

# The app (binary, desktop entry, man page) and the server with its systemd unit.
PREFIX ?= /usr/local
install: deps
	@cmake --preset release -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	@cmake --build --preset release
	@cmake --install build/release

# Debian packages of the app and the server in build/package.
package: deps
	@cmake --preset package >/dev/null
	@cmake --build --preset package --target burnboard burnboard-server
	@cd build/package && cpack -G DEB

run: build
	./build/release/src/burnboard

run-server: build
	./build/release/server/burnboard-server --listen 127.0.0.1:8787

# Every test twice: on the sanitizer build, and on the optimised build the packages are made
# from (the compiler's optimiser has broken coroutine code that the sanitizer build ran right).
test: deps
	@scripts/check-format.sh
	@cmake --preset ci >/dev/null
	@cmake --build --preset ci
	@scripts/run-tests.sh build/ci
	@cmake --preset package >/dev/null
	@cmake --build --preset package
	@scripts/run-tests.sh build/package

# The real assistants, pinned in tests/assistants/versions.json and installed from the npm
# registry, run against a loopback model server; Burnboard must count what they were billed.
test-assistants: deps
	@cmake --preset package >/dev/null
	@cmake --build --preset package --target burnboard
	@tests/assistants/test-assistants.sh build/package/src/burnboard

# Moves the pins to the newest versions, then runs the harness on them.
update-assistants: deps
	@cmake --preset package >/dev/null
	@cmake --build --preset package --target burnboard
	@tests/assistants/update-versions.sh build/package/src/burnboard

# Every C++ file as clang-format makes it (.clang-format); make test refuses anything else.
format: deps
	@scripts/check-format.sh --fix

bench: build
	@bench/run-bench.sh build/release $(BENCH_SIZE_MB)
	@bench/run-server-bench.sh build/release
	@bench/run-startup-bench.sh build/release

# The running app's cost while a session writes (ten minutes).
bench-idle: build
	@bench/run-idle-bench.sh build/release 10 $(BENCH_SIZE_MB)

bench-server: deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release --target burnboard-server seed_server
	@bench/run-server-bench.sh build/release

fuzz: deps
	@scripts/run-fuzzers.sh $(FUZZ_SECONDS)

screenshots: build
	@scripts/screenshots.sh build/release
	@scripts/tray-screenshots.sh build/release
	@scripts/join-page-screenshot.sh build/release

clean:
	rm -rf build
