# The two entry points of a fresh machine: `make run` and `make test`.
BUILD ?= build
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: deps build run test clean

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

clean:
	rm -rf $(BUILD)
