# The two entry points of a fresh machine: `make run` and `make test`.
BUILD ?= build
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: deps build run test bench clean package install-user uninstall-user screenshots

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

clean:
	rm -rf $(BUILD)
