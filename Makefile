# The two entry points: `make run` starts the launcher against the local demo
# service, `make test` runs every suite. Both set the machine up first.
.PHONY: run test bootstrap build-debug build-demo test-cpp test-ui clean

JOBS ?= $(shell nproc)

bootstrap:
	@bash scripts/bootstrap.sh

build-debug: bootstrap
	cmake --preset debug
	cmake --build --preset debug -j $(JOBS)

build-demo: bootstrap
	cmake --preset demo
	cmake --build --preset demo -j $(JOBS)

test-cpp: build-debug
	ctest --preset debug -j $(JOBS)

test-ui: bootstrap
	@if [ -f ui/package.json ]; then bash scripts/test-ui.sh; fi

test: test-cpp test-ui

run: build-demo
	bash scripts/run-demo.sh

clean:
	rm -rf build ui/dist
