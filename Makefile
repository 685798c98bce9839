# Front door of vlxfile. `make test` installs what the build needs (as root),
# builds the Debug configuration with sanitizers and runs every test. `make run`
# builds the same and shows the library at work on the data set of examples/.

JOBS ?= $(shell nproc 2>/dev/null || echo 2)

DEBIAN_PACKAGES := cmake make g++ pkg-config zlib1g-dev libminizip-dev libdeflate-dev \
                   googletest libgtest-dev libgmock-dev

# The Windows target: the 32-bit DLL cross-built with MinGW-w64 and its tests run
# under Wine (wine32 from Debian's i386 multiarch). dpkg-dev unpacks the minizip
# source package that the cross build fetches.
WINDOWS_PACKAGES := cmake make googletest dpkg-dev g++-mingw-w64-i686 libz-mingw-w64-dev \
                    wine wine32:i386
WINDOWS_BUILD := build/windows
WINE_ENV := WINEPREFIX=$(CURDIR)/$(WINDOWS_BUILD)/wineprefix WINEDEBUG=-all \
            WINEDLLOVERRIDES=mscoree,mshtml=

.PHONY: all test run deps configure build clean install package
.PHONY: test-tsan configure-tsan build-tsan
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

# `make run` lays the example data set out under build/run (the application
# directory app/ with base.pak made by `vlxfs pack` from examples/data/pack, and
# the search directories base/ in group 0x1 and mods/ in group 0x2) and shows
# where names resolve and why. `make run ARGS="..."` runs one vlxfs command line
# against that same registry configuration (RUN_REGISTRY below is put in front
# of ARGS), e.g. make run ARGS="--slow which --explain textures/sky.txt"; for
# vlxfs on its own, run build/debug/tools/vlxfs/vlxfs.
RUN_DIR := build/run
VLXFS := build/debug/tools/vlxfs/vlxfs
RUN_REGISTRY := --app-dir $(RUN_DIR)/app --path $(RUN_DIR)/base=0x1 --path $(RUN_DIR)/mods=0x2 \
                --packs '$(RUN_DIR)/app/*.pak'
RUN_VLXFS := $(VLXFS) $(RUN_REGISTRY)

run: build
	@rm -rf $(RUN_DIR) && mkdir -p $(RUN_DIR) && \
	  cp -R examples/data/app examples/data/base examples/data/mods $(RUN_DIR)/
	@$(VLXFS) pack $(RUN_DIR)/app/base.pak examples/data/pack
ifeq ($(strip $(ARGS)),)
	@echo "== The registry: vlxfs $(RUN_REGISTRY)"
	@echo "== vlxfs pack $(RUN_DIR)/app/base.pak examples/data/pack made the pack; its index:"
	@$(RUN_VLXFS) ls
	@echo; echo "== Where names resolve (which):"
	@$(RUN_VLXFS) which readme.txt config/game.ini textures/wall.txt textures/sky.txt \
	  scripts/init.lua sounds/hit.txt
	@$(RUN_VLXFS) which no/such/file.txt || echo "   (exit status $$?: a miss is reported as a miss)"
	@echo; echo "== And why (which --explain): every probe in the lookup's order"
	@$(RUN_VLXFS) which --explain config/game.ini textures/wall.txt
	@echo; echo "== The same name in group 0x2 only (--mask 0x2 which --explain):"
	@$(RUN_VLXFS) --mask 0x2 which --explain textures/wall.txt
	@echo; echo "== What overrides what (conflicts):"
	@$(RUN_VLXFS) conflicts
	@echo; echo "== Every pack entry read back and checked (verify):"
	@$(RUN_VLXFS) verify
	@echo; echo "== One pack entry (cat config/game.ini):"
	@$(RUN_VLXFS) cat config/game.ini
	@echo; echo "More: make run ARGS=\"--help\", make run ARGS=\"--slow conflicts\", man -l tools/vlxfs/vlxfs.1"
else
	@$(RUN_VLXFS) $(ARGS)
endif

# The suite built with ThreadSanitizer (build/tsan).
configure-tsan: deps
	cmake --preset tsan

build-tsan: configure-tsan
	cmake --build --preset tsan -j $(JOBS)

test-tsan: build-tsan
	ctest --preset tsan -j $(JOBS)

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

# ---- Install and Debian packages ---------------------------------------------------
# Both build the optimised library in a Release build directory of their own (never
# the sanitizer build of `make test`). `make install PREFIX=DIR` installs the
# library, the header, the CMake package, the pkg-config file and the tool under
# DIR (default /usr/local). `make package` writes the .deb packages (libvlxfile1,
# libvlxfile-dev, vlxfs) into build/package/packages; dpkg-shlibdeps (dpkg-dev) and
# file(1) derive their dependencies, and the package test of `make test` uses them.
PREFIX ?= /usr/local
INSTALL_BUILD := build/install
PACKAGE_BUILD := build/package
DEBIAN_PACKAGES += dpkg-dev file

install: deps
	cmake -S . -B $(INSTALL_BUILD) -DCMAKE_BUILD_TYPE=Release -DVLXFILE_BUILD_TESTS=OFF \
	  -DCMAKE_INSTALL_PREFIX=$(abspath $(PREFIX))
	cmake --build $(INSTALL_BUILD) -j $(JOBS)
	cmake --install $(INSTALL_BUILD)

package: deps
	cmake -S . -B $(PACKAGE_BUILD) -DCMAKE_BUILD_TYPE=Release -DVLXFILE_BUILD_TESTS=OFF \
	  -DCMAKE_INSTALL_PREFIX=/usr
	cmake --build $(PACKAGE_BUILD) -j $(JOBS)
	rm -rf $(PACKAGE_BUILD)/packages
	cmake --build $(PACKAGE_BUILD) --target package
	@ls -1 $(PACKAGE_BUILD)/packages/*.deb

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
