# Thin wrapper over the install script and CMake.
#   make run    install what is missing, build, start the program
#   make test   install what is missing, build with sanitizers, run every test
#   make fuzz   build the fuzz targets with clang and give each a short run
#   make bench  build the release tree (bench binary in build/bin/zeraduvir-bench)

JOBS ?= $(shell nproc)
CMAKE_GEN := -G Ninja

.PHONY: deps build run test build-test fuzz bench clean

deps:
	@bash scripts/install-deps.sh

build: deps
	@cmake -S . -B build $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
	@cmake --build build -j $(JOBS)

run: build
	./build/bin/zeraduvir

bench: build

build-test: deps
	@cmake -S . -B build-test $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON >/dev/null
	@cmake --build build-test -j $(JOBS)

test: build-test
	@bash scripts/run-tests.sh build-test

fuzz: deps
	@CC=clang CXX=clang++ cmake -S . -B build-fuzz $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFUZZ=ON -DBUILD_TESTING=OFF >/dev/null
	@cmake --build build-fuzz -j $(JOBS)
	@bash scripts/run-fuzz.sh build-fuzz $${FUZZ_SECONDS:-30}

clean:
	rm -rf build build-test build-fuzz
