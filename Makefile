# The two entry points of a fresh machine: `make run` and `make test`.
BUILD ?= build
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo
# Sanitizer and fuzz builds, each in a folder of its own.
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
# How long `make fuzz` runs each target, in seconds.
FUZZ_SECONDS ?= 300

.PHONY: deps build run test bench clean package install-user uninstall-user screenshots \
  test-asan test-tsan fuzz-build fuzz demo

deps:
	bash tools/install-deps.sh
	# The accessibility engine of the local screen's tests (npm registry, locked).
	[ -f tests/e2e/local_screen/node_modules/axe-core/axe.min.js ] || \
	  npm ci --prefix tests/e2e/local_screen --no-audit --no-fund

build: deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)
	cmake --build $(BUILD)

run: build
	bash tools/run-app.sh $(BUILD)

# The application against a stand-in platform on this machine, with a home,
# settings and certificate trust of its own; Ctrl+C ends it.
demo: build
	bash tools/run-demo.sh $(BUILD)

test: build
	bash tools/run-tests.sh $(BUILD)

# The Debian package, into $(BUILD)/packages.
package: build
	cmake --build $(BUILD) --target package

# A per-user installation into ~/.local, without root; and its removal.
install-user: build
	bash packaging/install-user.sh $(BUILD)

uninstall-user:
	bash packaging/uninstall-user.sh

# Refreshes the metainfo's screenshots from the launcher's screenshot run.
screenshots: build
	bash packaging/update-screenshots.sh $(BUILD)

# Start-up time and memory against references measured in the same run.
bench: build
	bash tools/run-bench.sh $(BUILD) $(BENCH_ARGS)

# The whole suite, real-engine tests included, under AddressSanitizer and
# UndefinedBehaviorSanitizer.
test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja $(CMAKE_FLAGS) -DZEVA_SANITIZE=address
	cmake --build $(ASAN_BUILD)
	bash tools/run-sanitized-tests.sh address $(ASAN_BUILD)

# The tests that load no GTK, under ThreadSanitizer.
test-tsan: deps
	cmake -S . -B $(TSAN_BUILD) -G Ninja $(CMAKE_FLAGS) -DZEVA_SANITIZE=thread
	cmake --build $(TSAN_BUILD) --target unit_tests
	bash tools/run-sanitized-tests.sh thread $(TSAN_BUILD)

# libFuzzer targets of the parsers of outside input (clang 16 with libc++).
fuzz-build: deps
	bash tools/install-deps.sh fuzz
	cmake -S . -B $(FUZZ_BUILD) -G Ninja $(CMAKE_FLAGS) -DZEVA_FUZZ=ON \
	  -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16
	cmake --build $(FUZZ_BUILD) --target fuzzers

fuzz: fuzz-build
	bash tools/run-fuzzers.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD)
