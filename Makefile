# The two entry points: `make run` starts the launcher against the local demo
# service, `make test` runs every suite and check. Both set the machine up first.
.PHONY: run test bootstrap check build-debug build-demo test-cpp tidy test-tsan test-ui build-windows test-windows benchmarks clean package

JOBS ?= $(shell nproc)

bootstrap:
	@bash scripts/bootstrap.sh

# Fast checks that need no build: the layer table's includes and formatting.
check: bootstrap
	python3 scripts/check_includes.py
	bash scripts/check_format.sh

build-debug: bootstrap
	cmake --preset debug
	cmake --build --preset debug -j $(JOBS)

build-demo: bootstrap
	cmake --preset demo
	cmake --build --preset demo -j $(JOBS)

test-cpp: build-debug
	ctest --preset debug -j $(JOBS)

tidy: build-debug
	python3 scripts/run_clang_tidy.py build/debug

test-tsan: bootstrap
	cmake --preset tsan
	cmake --build --preset tsan -j $(JOBS)
	ctest --preset tsan -j $(JOBS)

test-ui: bootstrap
	@if [ -f ui/package.json ]; then bash scripts/test-ui.sh; fi

# The Windows edition: cross-built with mingw-w64, its libraries cross-built
# once per build folder from Debian's source packages, the WebView2 SDK fetched
# with NuGet, its tests run under Wine.
build-windows: bootstrap
	bash scripts/cross_deps.sh build/windows/deps
	bash scripts/webview2_sdk.sh build/windows/deps
	cmake --preset windows
	cmake --build --preset windows -j $(JOBS)

test-windows: build-windows
	bash scripts/test-windows.sh

# clang-tidy needs only the debug build's compile commands, and the suites
# that follow it leave much of the processors idle (windows, timers, Wine:
# about half, sampled while the C++ suites ran): it runs beside all of them at
# the lowest priority, in a session of its own, and its report comes last.
# Either failing fails the run; a failed or interrupted run ends it too.
test: check build-debug
	@setsid nice -n 19 python3 scripts/run_clang_tidy.py build/debug > build/debug/clang-tidy.log 2>&1 & \
	tidy=$$!; trap 'kill -- -$$tidy 2>/dev/null; exit 130' INT TERM; \
	status=0; $(MAKE) --no-print-directory test-cpp test-tsan test-ui test-windows || status=$$?; \
	if [ $$status -ne 0 ]; then kill -- -$$tidy 2>/dev/null; exit $$status; fi; \
	checked=0; wait $$tidy || checked=$$?; \
	cat build/debug/clang-tidy.log; exit $$checked

# What players install from, into build/packages/: the Debian package and the
# Windows installer (packaging/build-packages.sh says how a release sets them).
package: bootstrap
	bash packaging/build-packages.sh

benchmarks: build-debug
	cmake --build --preset debug --target benchmarks

run: build-demo
	bash scripts/run-demo.sh

clean:
	rm -rf build ui/dist
