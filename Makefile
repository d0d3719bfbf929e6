# Strata: the two set-up commands are `make play` and `make test`.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local
# CMake's generated Makefiles run make inside make; without this every level
# announces its directory and buries the build's own progress lines.
MAKEFLAGS += --no-print-directory

.PHONY: play build install test deps bench fuzz-long soak-long screenshot clean

# Build and start the game (needs only a C++17 compiler and CMake).
play: build
	./build/release/strata

build:
	cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build build/release --target strata -j $(JOBS)

# The game and its manual page under $(PREFIX); DESTDIR stages them elsewhere
# (cmake --install reads it from the environment).
install: build
	DESTDIR="$(DESTDIR)" cmake --install build/release --prefix "$(PREFIX)"

# Install what the tests need when missing, build, run every test.
test:
	./scripts/install-test-deps.sh
	./scripts/test.sh

deps:
	./scripts/install-test-deps.sh

bench:
	./scripts/bench.sh

fuzz-long:
	FUZZ_SECONDS=1800 ./scripts/fuzz.sh

soak-long:
	./scripts/soak.sh

screenshot:
	./scripts/screenshot.sh

clean:
	rm -rf build
