# Thin wrapper over the install script and CMake.
#   make run    install what is missing, build, start the program
#   make test   install what is missing, build with sanitizers, run every test;
#               the scanner tests also run in a build without them (build-nosan);
#               the fuzz targets are built too (build-fuzz, clang), not run
#   make install      build and install under PREFIX (default /usr/local), stripped
#   make uninstall    remove what `make install` put there (its record, build/install-record.txt)
#   make package      build the Debian package (build/zeraduvir_*.deb)
#   make fuzz   build the fuzz targets with clang and run each (FUZZ_SECONDS, default 120)
#   make bench  build the release tree (bench binary in build/bin/zeraduvir-bench)

JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
CMAKE_GEN := -G Ninja
# ccache speeds up the repeated builds when it is there; it is not needed.
LAUNCHER := $(if $(shell command -v ccache),-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

.PHONY: deps build run test build-test build-nosan build-fuzz fuzz bench clean install uninstall package

deps:
	@bash scripts/install-deps.sh

build: deps
	@cmake -S . -B build $(CMAKE_GEN) $(LAUNCHER) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
	@cmake --build build -j $(JOBS)

run: build
	./build/bin/zeraduvir

bench: build

# Not CMake's install_manifest.txt: `make package` rewrites that one with the package's /usr paths.
INSTALL_RECORD := build/install-record.txt

install: build
	@bash scripts/install.sh build $(PREFIX) $(INSTALL_RECORD)

# A PREFIX given here must be the one installed under.
uninstall:
	@bash scripts/uninstall.sh $(INSTALL_RECORD) $(if $(filter command line environment,$(origin PREFIX)),$(PREFIX))

package: build
	@cd build && cpack -G DEB

build-test: deps
	@cmake -S . -B build-test $(CMAKE_GEN) $(LAUNCHER) -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON >/dev/null
	@cmake --build build-test -j $(JOBS)

# Only the scanner tests need this tree, so only their executable is built.
build-nosan: deps
	@cmake -S . -B build-nosan $(CMAKE_GEN) $(LAUNCHER) -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=OFF >/dev/null
	@cmake --build build-nosan -j $(JOBS) --target test_acquisition

# The fuzz targets are built by another compiler with other flags than the
# test tree: built on every `make test`, a target that stops building fails it.
build-fuzz: deps
	@CC=clang CXX=clang++ cmake -S . -B build-fuzz $(CMAKE_GEN) $(LAUNCHER) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFUZZ=ON -DBUILD_TESTING=OFF >/dev/null
	@cmake --build build-fuzz -j $(JOBS) --target fuzz_targets

test: build-test build-nosan build-fuzz
	@bash scripts/run-tests.sh build-test
	@bash scripts/run-scanner-tests.sh build-nosan

fuzz: build-fuzz
	@bash scripts/run-fuzz.sh build-fuzz $${FUZZ_SECONDS:-120}

clean:
	rm -rf build build-test build-nosan build-fuzz
