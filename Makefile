# The two commands of the README:
#   make run   installs what is missing, builds, and starts Verrantel
#   make test  installs what is missing, builds, and runs every test
# (plus a build of the unit tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, and one of the thread-race tests under
# ThreadSanitizer).

BUILD      ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
JOBS       ?= $(shell nproc)

.PHONY: all deps build run test test-main test-asan bench format

all: build

deps:
	./scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j$(JOBS)

run: build
	$(BUILD)/app/verrantel

test: test-main test-asan test-tsan

test-main: build
	ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS)

test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVERRANTEL_SANITIZE=address
	cmake --build $(ASAN_BUILD) -j$(JOBS)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j$(JOBS)

test-tsan: deps
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVERRANTEL_SANITIZE=thread
	cmake --build $(TSAN_BUILD) -j$(JOBS) --target capture_race_test
	ctest --test-dir $(TSAN_BUILD) --output-on-failure -j$(JOBS)

bench: build
	./scripts/run-benchmarks.sh $(BUILD)

format:
	git ls-files '*.cpp' '*.h' | xargs -r clang-format -i
