# The two commands of the README: `make run` and `make test`.
BUILD   ?= build
JOBS    ?= $(shell nproc 2>/dev/null || echo 2)
NATIVE   = $(BUILD)/native
WIN32    = $(BUILD)/win32
RELEASE  = $(BUILD)/release

FUZZ      = $(BUILD)/fuzz
FUZZ_SECONDS ?= 600
BENCH     = $(BUILD)/bench

PREFIX   ?= /usr/local
# PREFIX as one word for the shell, whatever it holds (blanks, quotes, $ and backquotes are kept as
# they are, never evaluated): unexpanded by make, in single quotes.
QUOTED_PREFIX = '$(subst ','\'',$(value PREFIX))'
# A line break would end the recipe's line (make runs each line apart): such a PREFIX is refused.
define newline


endef
CHECKED_PREFIX = $(if $(findstring $(newline),$(value PREFIX)),$(error the prefix holds a line break: give PREFIX without one))$(QUOTED_PREFIX)

.PHONY: all run check test native win32 deps deps-build deps-native clean fuzz fuzz-build bench install uninstall install-test win32-zip-test win32-installer win32-installer-test deb win32-zip package-test format lint clang

all: native

# What each kind of target needs, and no more: the programs alone, the native tests, everything.
deps-build:
	@tools/install-build-deps.sh build

deps-native:
	@tools/install-build-deps.sh native

deps:
	@tools/install-build-deps.sh all

# The program as users get it: optimised, no sanitizers.
$(RELEASE)/CMakeCache.txt:
	cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release -DZENDRO_TESTS=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON

# Converts a copy of the sample beside the build, with a settings store of its own, and shows the result.
run: deps-build $(RELEASE)/CMakeCache.txt
	cmake --build $(RELEASE) -j $(JOBS)
	mkdir -p $(BUILD)/run && cp examples/sample.gpx $(BUILD)/run/sample.gpx
	cd $(BUILD)/run && XDG_CONFIG_HOME=$(CURDIR)/$(BUILD)/run/config $(CURDIR)/$(RELEASE)/zendro-create --yes sample.gpx
	$(RELEASE)/zdr-dump $(BUILD)/run/sample.zdr

# zendro-create, zdr-dump and their manual pages under PREFIX/bin and PREFIX/share/man/man1.
# Each prefix keeps its own record of what was put there (in $(RELEASE)/installs).
install: deps-build $(RELEASE)/CMakeCache.txt
	cmake --build $(RELEASE) -j $(JOBS)
	tools/install-tree.sh install $(RELEASE) $(CHECKED_PREFIX)

# Removes what the install under PREFIX put in place and is still as it was put there (a file
# changed since is kept and named), and the folders it made that are now empty.
uninstall:
	tools/install-tree.sh uninstall $(RELEASE) $(CHECKED_PREFIX)

# install and uninstall under two prefixes with a package built in between.
install-test:
	tools/test-install.sh

# build/release/zendro-create_VERSION_ARCH.deb, for apt install ./zendro-create_VERSION_ARCH.deb
deb: deps-build $(RELEASE)/CMakeCache.txt
	cmake --build $(RELEASE) -j $(JOBS)
	cd $(RELEASE) && cpack -G DEB

# The package installed into a scratch root, and the installed program run on the sample.
package-test: deb
	tools/test-package.sh $(RELEASE) examples/sample.gpx

# build/win32/zendro-create-VERSION-win32.zip: the stripped .exe, a short README and the manual pages.
win32-zip: win32
	tools/make-win32-package.sh zip $(WIN32)

win32-zip-test: win32
	tools/test-win32-zip.sh $(WIN32)

# build/win32/zendro-create-VERSION-setup.exe: a per-user installer, made with NSIS.
win32-installer: win32
	tools/make-win32-package.sh installer $(WIN32)

# The installer under Wine in a fresh prefix: silent install, a conversion through its verb, uninstall.
win32-installer-test: win32
	xvfb-run -a -s "-screen 0 1280x1024x24" tools/test-win32-installer.sh $(WIN32)

# Native tests run under AddressSanitizer and UndefinedBehaviorSanitizer.
native: deps-native
	cmake -S . -B $(NATIVE) -DCMAKE_BUILD_TYPE=Debug -DZENDRO_SANITIZE=ON -DZENDRO_WERROR=ON
	cmake --build $(NATIVE) -j $(JOBS)

# The native build and its tests alone: no Wine, no fuzzing, no packages.
check: native
	cd $(NATIVE) && ctest -j $(JOBS) --output-on-failure

# The same build and tests with Clang, warnings as errors, so that the code stays the language's
# and not one compiler's.
CLANG = $(BUILD)/clang
clang: deps-native
	cmake -S . -B $(CLANG) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DZENDRO_WERROR=ON
	cmake --build $(CLANG) -j $(JOBS)
	cd $(CLANG) && ctest -j $(JOBS) --output-on-failure

# The code's layout applied (format) and checked with clang-tidy and cppcheck (lint), on the
# sources of the native build; the Windows ones need the Windows headers.
SOURCES = $(shell git ls-files '*.cpp' '*.h' | grep -v '^tests/corpus/')
NATIVE_SOURCES = $(shell git ls-files 'src/*.cpp' 'tools/*.cpp' | grep -v -e win32 -e win_main)
format:
	clang-format -i --style=file $(SOURCES)
lint: deps-native $(RELEASE)/CMakeCache.txt
	cmake --build $(RELEASE) -j $(JOBS)
	@echo "clang-format: every source in its layout"
	@clang-format --dry-run -Werror --style=file $(SOURCES)
	@echo "clang-tidy and cppcheck: the native sources"
	@printf '%s\n' $(NATIVE_SOURCES) | xargs -P $(JOBS) -n 4 clang-tidy -p $(RELEASE) --quiet > $(BUILD)/clang-tidy.log 2>&1; \
	  status=$$?; grep -v 'warnings generated' $(BUILD)/clang-tidy.log; exit $$status
	@cppcheck --project=$(RELEASE)/compile_commands.json --enable=warning,performance,portability --inline-suppr \
	  --error-exitcode=1 -q -j $(JOBS)

win32: deps
	cmake -S . -B $(WIN32) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake -DCMAKE_BUILD_TYPE=Release -DZENDRO_WERROR=ON
	cmake --build $(WIN32) -j $(JOBS)

# Each fuzz target for a minute, then ctest natively and the Windows suites under Wine on a virtual display.
FUZZ_TEST_SECONDS ?= 60
test: deps lint native clang win32 fuzz-build package-test install-test win32-zip-test win32-installer-test
	tools/run-fuzzers.sh $(FUZZ) $(FUZZ_TEST_SECONDS)
	tools/run-tests.sh $(NATIVE) $(WIN32) $(JOBS)

# Each libFuzzer target for FUZZ_SECONDS, seeded with the corpus and the sample; findings go to $(FUZZ)/findings.
fuzz-build: deps-native
	cmake -S . -B $(FUZZ) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DZENDRO_FUZZ=ON -DZENDRO_TESTS=OFF
	cmake --build $(FUZZ) -j $(JOBS)

fuzz: fuzz-build
	tools/run-fuzzers.sh $(FUZZ) $(FUZZ_SECONDS)

# The release program against the job's own limit, the bare scan and GPSBabel, and both builds in-process
# (the Windows one under Wine), on generated inputs (about 600 MB, and a 1.5 GB track file while it runs).
bench: deps-native win32 $(RELEASE)/CMakeCache.txt
	cmake --build $(RELEASE) -j $(JOBS)
	@command -v gpsbabel >/dev/null || { [ "$$(id -u)" = 0 ] && apt-get install -y -qq gpsbabel >/dev/null; } || \
	  echo "gpsbabel is not installed: the peer's column stays empty"
	python3 bench/generate_inputs.py $(BENCH)/inputs
	python3 bench/run_bench.py $(RELEASE)/zendro-create $(RELEASE)/scan-limit $(RELEASE)/measure-run \
	  $(RELEASE)/bench-convert $(BENCH)/inputs $(WIN32)/bench-convert.exe tests/win32/wine-run.sh $(CURDIR)/$(WIN32)/wineprefix
	@# Both checks write their tables; either one that fails fails the target.
	status=0; python3 bench/hostile_scaling.py $(RELEASE)/zendro-create $(BENCH)/scaling $(BENCH)/scaling.md || status=1; \
	python3 bench/split_scaling.py $(RELEASE)/zendro-create $(BENCH)/split-scaling $(BENCH)/split-scaling.md || status=1; \
	exit $$status

clean:
	rm -rf $(BUILD)
