# Front door of vlxfile. `make test` installs what the build needs (as root),
# builds the Debug configuration with sanitizers and runs every test.

JOBS ?= $(shell nproc 2>/dev/null || echo 2)

DEBIAN_PACKAGES := cmake make g++ pkg-config zlib1g-dev libminizip-dev \
                   googletest libgtest-dev libgmock-dev

# The Windows target: the 32-bit DLL cross-built with MinGW-w64 and its tests run
# under Wine (wine32 from Debian's i386 multiarch). dpkg-dev unpacks the minizip
# source package that the cross build fetches.
WINDOWS_PACKAGES := cmake make googletest dpkg-dev g++-mingw-w64-i686 libz-mingw-w64-dev \
                    wine wine32:i386
WINDOWS_BUILD := build/windows
WINE_ENV := WINEPREFIX=$(CURDIR)/$(WINDOWS_BUILD)/wineprefix WINEDEBUG=-all \
            WINEDLLOVERRIDES=mscoree,mshtml=

.PHONY: all test deps configure build clean
.PHONY: test-windows deps-windows configure-windows build-windows wineprefix

all: build

deps:
	@missing=""; \
	for p in $(DEBIAN_PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" -eq 0 ]; then \
	    apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $$missing; \
	  else \
	    echo "vlxfile needs these Debian packages. Install them with:"; \
	    echo "  sudo apt-get install -y$$missing"; \
	    exit 1; \
	  fi; \
	fi

configure: deps
	cmake --preset debug

build: configure
	cmake --build --preset debug -j $(JOBS)

test: build
	ctest --preset debug -j $(JOBS)

deps-windows:
	@missing=""; \
	dpkg --print-foreign-architectures | grep -qx i386 || missing=" (i386 architecture)"; \
	for p in $(WINDOWS_PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" -eq 0 ]; then \
	    dpkg --add-architecture i386 && apt-get update && \
	    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $(WINDOWS_PACKAGES); \
	  else \
	    echo "The Windows build needs Debian's i386 architecture and these packages:"; \
	    echo "  sudo dpkg --add-architecture i386 && sudo apt-get update"; \
	    echo "  sudo apt-get install -y $(WINDOWS_PACKAGES)"; \
	    exit 1; \
	  fi; \
	fi

configure-windows: deps-windows
	cmake --preset windows

build-windows: configure-windows
	cmake --build --preset windows -j $(JOBS)

# A Wine prefix of the build tree's own, made once.
wineprefix:
	@if [ ! -f $(WINDOWS_BUILD)/wineprefix/system.reg ]; then \
	  echo "Creating the Wine prefix $(WINDOWS_BUILD)/wineprefix"; \
	  $(WINE_ENV) wineboot -i >/dev/null 2>&1; \
	  $(WINE_ENV) wineserver -w; \
	fi

test-windows: build-windows wineprefix
	ctest --preset windows -j $(JOBS)
	$(WINE_ENV) wineserver -w

clean:
	rm -rf build

# ---- Benchmarks ---------------------------------------------------------------------
# `make bench` builds the Release library and bench/vlxfile_bench in build/bench,
# generates the benchmark data under build/bench/bench-data (once; again when the
# generator changes) and prints the performance table. A subset and other settings:
#   make bench ARGS="--filter=exist,read-2k --rounds=5"   (--list names the rows)
# PhysicsFS is installed for the comparison only; the library never links it.
BENCH_PACKAGES := libphysfs-dev
BENCH_BUILD := build/bench
ARGS ?=

.PHONY: bench deps-bench

deps-bench: deps
	@missing=""; \
	for p in $(BENCH_PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" -eq 0 ]; then \
	    apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $$missing; \
	  else \
	    echo "The benchmarks need these Debian packages. Install them with:"; \
	    echo "  sudo apt-get install -y$$missing"; \
	    exit 1; \
	  fi; \
	fi

bench: deps-bench
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DVLXFILE_BUILD_BENCH=ON \
	  -DVLXFILE_BUILD_TESTS=OFF
	cmake --build $(BENCH_BUILD) --target vlxfile_bench -j $(JOBS)
	$(BENCH_BUILD)/bench/vlxfile_bench --data=$(BENCH_BUILD)/bench-data \
	  --output=$(BENCH_BUILD)/bench-table.md $(ARGS)
