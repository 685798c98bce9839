# Front door of vlxfile. `make test` installs what the build needs (as root),
# builds the Debug configuration with sanitizers and runs every test. `make run`
# builds the same and shows the library at work on the data set of examples/.

JOBS ?= $(shell nproc 2>/dev/null || echo 2)

# dpkg-dev and file: dpkg-shlibdeps works out the Debian packages' dependencies;
# lintian checks the packages in the package test. libcurl4-openssl-dev: the HTTP
# byte source; nginx-light: the web server its tests and bench start.
DEBIAN_PACKAGES := cmake make g++ pkg-config zlib1g-dev libminizip-dev libdeflate-dev \
                   libzstd-dev liblzma-dev libbz2-dev libcurl4-openssl-dev nginx-light \
                   googletest libgtest-dev libgmock-dev dpkg-dev file lintian

# $(call ensure-packages,WHAT,PACKAGES): installs the missing Debian packages as
# root; otherwise names them and fails.
define ensure-packages
@missing=""; \
for p in $(2); do \
  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
done; \
if [ -n "$$missing" ]; then \
  if [ "$$(id -u)" -eq 0 ]; then \
    apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $$missing; \
  else \
    echo "$(1) needs these Debian packages. Install them with:"; \
    echo "  sudo apt-get install -y$$missing"; \
    exit 1; \
  fi; \
fi
endef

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
.PHONY: fuzz deps-fuzz configure-fuzz build-fuzz
.PHONY: test-valgrind deps-valgrind configure-valgrind build-valgrind

all: build

deps:
	$(call ensure-packages,vlxfile,$(DEBIAN_PACKAGES))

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
RUN_MOUNTS := --mount $(RUN_DIR)/mods --mount $(RUN_DIR)/base --mount $(RUN_DIR)/app/base.pak \
              --mount $(RUN_DIR)/app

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
	@echo; echo "== The modern interface: mounts in the order given, the earliest first (--mount):"
	@$(VLXFS) $(RUN_MOUNTS) ls textures
	@$(VLXFS) $(RUN_MOUNTS) conflicts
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
# Both build the optimised library in a build directory of their own (never the
# sanitizer build of `make test`). `make install PREFIX=DIR` installs the
# library, the header, the CMake package, the pkg-config file and the tool under
# DIR (default /usr/local). `make package` writes the .deb packages (libvlxfile1,
# libvlxfile-dev, vlxfs) into build/package/packages; dpkg-shlibdeps (dpkg-dev) and
# file(1) derive their dependencies. The package test of `make test` builds them the
# same way, checks them with lintian and uses them.
PREFIX ?= /usr/local
INSTALL_BUILD := build/install
PACKAGE_BUILD := build/package
# The packages are built as a Debian package build does: build type None and the
# flags of dpkg-buildflags (hardening included), CPPFLAGS before the compiler's own.
DEB_CFLAGS = $(shell dpkg-buildflags --get CPPFLAGS) $(shell dpkg-buildflags --get CFLAGS)
DEB_CXXFLAGS = $(shell dpkg-buildflags --get CPPFLAGS) $(shell dpkg-buildflags --get CXXFLAGS)
DEB_LDFLAGS = $(shell dpkg-buildflags --get LDFLAGS)

install: deps
	cmake -S . -B $(INSTALL_BUILD) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
	  -DCMAKE_INSTALL_PREFIX=$(abspath $(PREFIX))
	cmake --build $(INSTALL_BUILD) -j $(JOBS)
	cmake --install $(INSTALL_BUILD)

package: deps
	cmake -S . -B $(PACKAGE_BUILD) -DCMAKE_BUILD_TYPE=None -DBUILD_TESTING=OFF \
	  -DCMAKE_C_FLAGS="$(DEB_CFLAGS)" -DCMAKE_CXX_FLAGS="$(DEB_CXXFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$(DEB_LDFLAGS)" -DCMAKE_SHARED_LINKER_FLAGS="$(DEB_LDFLAGS)" \
	  -DCMAKE_INSTALL_PREFIX=/usr
	cmake --build $(PACKAGE_BUILD) -j $(JOBS)
	rm -rf $(PACKAGE_BUILD)/packages
	cmake --build $(PACKAGE_BUILD) --target package
	@ls -1 $(PACKAGE_BUILD)/packages/*.deb

# The fuzzers (fuzz/, docs/reliability.md): libFuzzer targets built with clang 14,
# AddressSanitizer and UndefinedBehaviorSanitizer, over the library's sources and
# minizip's unzip compiled from Debian's source package (dpkg-dev unpacks it).
# `make fuzz` runs each target for FUZZ_SECONDS seconds, starting from the seeds
# that fuzz/make_seeds.py writes and the corpus earlier runs left in the build tree.
# Everything a fuzzer writes stays under $(FUZZ_BUILD).
FUZZ_PACKAGES := cmake make clang-14 libclang-rt-14-dev dpkg-dev zlib1g-dev libdeflate-dev \
                 libzstd-dev liblzma-dev libbz2-dev pkg-config python3
FUZZ_BUILD := build/fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS := fuzz_pack fuzz_paths fuzz_memory_file fuzz_vfs_names fuzz_zip_differential \
                fuzz_formats
FUZZ_OPTIONS := -max_len=8192 -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=1024 \
                -print_final_stats=1
# FUZZ_STRICT_SIZES=1 and FUZZ_STRICT_CONTENT=1 add the checks of fuzz_pack that
# archives with impossible sizes, unsupported methods or encryption are refused
# (fuzz/fuzz_pack.cpp says which).
FUZZ_STRICT_SIZES ?= 1
FUZZ_STRICT_CONTENT ?= 1
FUZZ_ENV := TMPDIR=$(CURDIR)/$(FUZZ_BUILD)/tmp LC_ALL=C.UTF-8 \
            UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
            VLXFILE_FUZZ_STRICT_SIZES=$(FUZZ_STRICT_SIZES) \
            VLXFILE_FUZZ_STRICT_CONTENT=$(FUZZ_STRICT_CONTENT)
PYTHON ?= python3

deps-fuzz:
	$(call ensure-packages,The fuzzers,$(FUZZ_PACKAGES))

configure-fuzz: deps-fuzz
	cmake -S fuzz -B $(FUZZ_BUILD) -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
	  -DVLXFILE_WERROR=ON

build-fuzz: configure-fuzz
	cmake --build $(FUZZ_BUILD) -j $(JOBS)

# Inputs saved under fuzz/regressions/<target>/ run once each before the fuzzing.
fuzz: build-fuzz
	rm -rf $(FUZZ_BUILD)/seeds $(FUZZ_BUILD)/tmp
	$(PYTHON) fuzz/make_seeds.py $(FUZZ_BUILD)/seeds
	@mkdir -p $(FUZZ_BUILD)/tmp $(FUZZ_BUILD)/artifacts
	@set -e; for t in $(FUZZ_TARGETS); do \
	  mkdir -p $(FUZZ_BUILD)/corpus/$$t; \
	  if [ -n "$$(ls fuzz/regressions/$$t 2>/dev/null)" ]; then \
	    echo "== $$t: saved regression inputs"; \
	    $(FUZZ_ENV) $(FUZZ_BUILD)/$$t $(FUZZ_OPTIONS) fuzz/regressions/$$t/* \
	      >$(FUZZ_BUILD)/$$t-regressions.log 2>&1 || { tail -60 $(FUZZ_BUILD)/$$t-regressions.log; exit 1; }; \
	  fi; \
	  echo "== $$t for $(FUZZ_SECONDS) s (log: $(FUZZ_BUILD)/$$t.log)"; \
	  $(FUZZ_ENV) $(FUZZ_BUILD)/$$t $(FUZZ_OPTIONS) -max_total_time=$(FUZZ_SECONDS) \
	    -artifact_prefix=$(FUZZ_BUILD)/artifacts/$$t- \
	    $(FUZZ_BUILD)/corpus/$$t $(FUZZ_BUILD)/seeds/$$t >$(FUZZ_BUILD)/$$t.log 2>&1 \
	    || { tail -80 $(FUZZ_BUILD)/$$t.log; echo "$$t failed; the input is in $(FUZZ_BUILD)/artifacts/"; exit 1; }; \
	  grep -E '^#[0-9]+[[:space:]]+(INITED|DONE)|stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)' $(FUZZ_BUILD)/$$t.log; \
	done

# The suite of a Debug build without sanitizers under valgrind's memcheck: any
# error or leak (definite, indirect, possible) fails. Each test program runs once,
# all its cases in one process (the preset's VLXFILE_TEST_PER_PROGRAM; the cases
# that fork run each on its own, tests/CMakeLists.txt says why): under valgrind a
# process's start costs more than most cases. The checks that run CMake scripts
# rather than the library (format, exports, installed package) are left out.
# Memory the library keeps for the process's life (its locale object) is still
# reachable at exit and is no leak.
VALGRIND_PACKAGES := $(DEBIAN_PACKAGES) valgrind
VALGRIND_BUILD := build/valgrind
VALGRIND_OPTIONS := --error-exitcode=99 --leak-check=full --num-callers=30 \
                    --errors-for-leak-kinds=definite,indirect,possible \
                    --show-leak-kinds=definite,indirect,possible
VALGRIND_EXCLUDED := ^(source_format|exported_symbols|consumer_package)$$
# Seconds a test, a whole test program here, may take under valgrind before it
# counts as hung and fails (the test presets give the other runs their limits).
# The longest program takes about 2 minutes on two cores.
VALGRIND_TIMEOUT := 900

deps-valgrind:
	$(call ensure-packages,The valgrind run,$(VALGRIND_PACKAGES))

configure-valgrind: deps-valgrind
	cmake --preset valgrind

build-valgrind: configure-valgrind
	cmake --build --preset valgrind -j $(JOBS)

test-valgrind: build-valgrind
	rm -rf $(VALGRIND_BUILD)/Testing
	cd $(VALGRIND_BUILD) && ctest -T memcheck -j $(JOBS) -E '$(VALGRIND_EXCLUDED)' \
	  --timeout $(VALGRIND_TIMEOUT) \
	  --overwrite MemoryCheckCommand=$$(command -v valgrind) \
	  --overwrite 'MemoryCheckCommandOptions=$(VALGRIND_OPTIONS)' \
	  --overwrite MemoryCheckSuppressionFile=$(CURDIR)/cmake/valgrind.supp
	@if grep -lE 'ERROR SUMMARY: [1-9]|(definitely|indirectly|possibly) lost: [1-9]' \
	     $(VALGRIND_BUILD)/Testing/Temporary/MemoryChecker.*.log; then \
	  echo "valgrind found errors or leaks in the logs above"; exit 1; \
	fi
	@echo "valgrind: $$(ls $(VALGRIND_BUILD)/Testing/Temporary/MemoryChecker.*.log | wc -l) processes, no error, no leak"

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
	$(call ensure-packages,The benchmarks,$(BENCH_PACKAGES))

bench: deps-bench
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DVLXFILE_BUILD_BENCH=ON \
	  -DBUILD_TESTING=OFF
	cmake --build $(BENCH_BUILD) --target vlxfile_bench -j $(JOBS)
	$(BENCH_BUILD)/bench/vlxfile_bench --data=$(BENCH_BUILD)/bench-data \
	  --output=$(BENCH_BUILD)/bench-table.md $(ARGS)
