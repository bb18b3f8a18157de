# The two commands of the README: `make run` and `make test`.
BUILD   ?= build
JOBS    ?= $(shell nproc 2>/dev/null || echo 2)
NATIVE   = $(BUILD)/native
WIN32    = $(BUILD)/win32
RELEASE  = $(BUILD)/release

.PHONY: all run test native win32 deps deps-native clean

all: native

deps-native:
	@tools/install-build-deps.sh native

deps:
	@tools/install-build-deps.sh all

# The program as users get it: optimised, no sanitizers.
$(RELEASE)/CMakeCache.txt:
	cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release -DZENDRO_TESTS=OFF

# Converts a copy of the sample beside the build, with a settings store of its own, and shows the result.
run: deps-native $(RELEASE)/CMakeCache.txt
	cmake --build $(RELEASE) -j $(JOBS)
	mkdir -p $(BUILD)/run && cp examples/sample.gpx $(BUILD)/run/sample.gpx
	cd $(BUILD)/run && XDG_CONFIG_HOME=$(CURDIR)/$(BUILD)/run/config $(CURDIR)/$(RELEASE)/zendro-create --yes sample.gpx
	$(RELEASE)/zdr-dump $(BUILD)/run/sample.zdr

# Native tests run under AddressSanitizer and UndefinedBehaviorSanitizer.
native: deps-native
	cmake -S . -B $(NATIVE) -DCMAKE_BUILD_TYPE=Debug -DZENDRO_SANITIZE=ON -DZENDRO_WERROR=ON
	cmake --build $(NATIVE) -j $(JOBS)

win32: deps
	cmake -S . -B $(WIN32) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake -DCMAKE_BUILD_TYPE=Release -DZENDRO_WERROR=ON
	cmake --build $(WIN32) -j $(JOBS)

# ctest natively, then the Windows suites under Wine on a virtual display.
test: deps native win32
	tools/run-tests.sh $(NATIVE) $(WIN32) $(JOBS)

clean:
	rm -rf $(BUILD)
