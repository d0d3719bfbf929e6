# Strata: the two set-up commands are `make play` and `make test`.
# getconf answers on Linux, macOS and the BSDs alike; macOS has no nproc.
JOBS ?= $(shell getconf _NPROCESSORS_ONLN 2>/dev/null || nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local
# CMake's generated Makefiles run make inside make; without this every level
# announces its directory and buries the build's own progress lines.
MAKEFLAGS += --no-print-directory

.PHONY: play build install test test-fresh deps windows test-windows web serve-web test-web bench-web dist test-dist test-ssh test-terminals test-terminals-all bench-ssh bench fuzz-long soak-long screenshot screenshot-web clean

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

# `make test` as a new user's machine runs it: in a minimal Debian 12 root
# with only a compiler, make and CMake (needs root; not part of CI).
test-fresh:
	./scripts/test-fresh.sh

deps:
	./scripts/install-test-deps.sh

# The 32-bit Windows program, cross-built with MinGW-w64 (Debian:
# g++-mingw-w64-i686): build/windows/strata.exe, which needs no DLL of its own.
windows:
	cmake -S . -B build/windows --no-warn-unused-cli -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build build/windows --target strata -j $(JOBS)

# Cross-builds the Windows program and its tests, and runs the tests under wine.
test-windows:
	./scripts/test-windows.sh

# The game in a web page: build/web/strata.html, one file that plays from
# disk or any server, and build/web/app/, the same page as an app that
# installs and plays offline when served (needs Debian's emscripten and Node with npm).
web:
	./scripts/build-web.sh

# Serves build/web/ on 127.0.0.1 (PORT, default 8000), the app under /app/.
serve-web: web
	node scripts/serve-web.mjs $(or $(PORT),8000)

# The unit and soak tests as WebAssembly under Node, and the page in headless Chromium.
test-web:
	./scripts/test-web.sh

# Every release package in dist/, reproducible to the byte, with SHA256SUMS.
dist:
	./scripts/dist.sh

# Builds dist/ twice from two clean clones and checks every package.
test-dist:
	./scripts/test-dist.sh

bench:
	./scripts/bench.sh

# Players and hostile clients against a throwaway ssh host on 127.0.0.1 (needs root).
test-ssh:
	./scripts/test-ssh.sh

# The game's frames in real terminal emulators, compared pixel for pixel
# with each one's plain redraw of the expected screen, then a live game and
# the shell after Ctrl+C. CI runs xterm, rxvt-unicode, kitty, Konsole,
# xfce4-terminal (VTE) and tmux inside xterm; the -all target, run before
# each release, adds st, mlterm, zutty, Alacritty, foot and GNU screen
# inside xterm. Reports and pictures of what differed: build/terminals/.
test-terminals:
	./scripts/test-terminals.sh

test-terminals-all:
	./scripts/test-terminals.sh --all

# Many players at once over ssh: frames, processor, memory and bytes per player (needs root).
bench-ssh:
	./scripts/bench-ssh.sh

# The page's figures: its size, start-up times, frame work against native, idle CPU.
bench-web:
	./scripts/bench-web.sh

fuzz-long:
	FUZZ_SECONDS=1800 ./scripts/fuzz.sh

soak-long:
	./scripts/soak.sh

screenshot:
	./scripts/screenshot.sh

# Renews the README's pictures of the page on phones (docs/phone-*.png).
screenshot-web: web
	node scripts/web-screenshots.mjs

clean:
	rm -rf build dist
