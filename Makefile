# The two commands of this project: `make demo` and `make test`. Each installs
# what the machine lacks first, then builds what it needs.

.PHONY: demo test deps release-check host windows-x64 windows-x86 windows-bench host-test e2e-test bench bench-build fuzz fuzz-build fuzz-test property static-analysis clean

deps:
	@scripts/install-deps.sh

host: deps
	@cmake --preset host >/dev/null
	@cmake --build --preset host

windows-x64: deps
	@cmake --preset windows-x64 >/dev/null
	@cmake --build --preset windows-x64

windows-x86: deps
	@cmake --preset windows-x86 >/dev/null
	@cmake --build --preset windows-x86

host-test: host
	@ctest --preset host

fuzz-build: deps
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz

# Each fuzz target briefly: its seed corpus, then 8,000 inputs from a fixed seed (the cache
# variables FUZZ_SMOKE_RUNS and FUZZ_SMOKE_SECONDS of the preset fuzz).
fuzz-test: fuzz-build
	@ctest --preset fuzz

# `make fuzz` searches longer than `make test` for the cases no test names:
# first the property "only what was named" over new seeds for
# PROPERTY_SECONDS (default 300), then each fuzz target for FUZZ_SECONDS
# (default 300), one after the other; new inputs are kept in
# build/fuzz/corpus, failing ones in build/fuzz/findings.
fuzz: fuzz-build property
	@scripts/fuzz.sh --seconds $${FUZZ_SECONDS:-300}

# Whether this machine runs 32-bit Windows programs, and so whether the
# end-to-end tests run the release: said first, and again at the end of the
# end-to-end tests. When it does not, everything else still runs, and the
# end-to-end tests run the 64-bit build.
release-check: deps
	@scripts/check-32bit.sh || true

e2e-test: release-check windows-x86 windows-x64
	@scripts/run-e2e.sh

# The benchmarks are built (not run) too: the optimised build warns about
# things the test builds do not, and warnings are errors.
test: release-check host-test fuzz-test static-analysis windows-x86 windows-x64 bench-build
	@scripts/check-includes-test.sh
	@scripts/check-includes.sh
	@scripts/check-release.sh build/windows-x86/Uninstall.exe
	@scripts/run-e2e.sh

windows-bench: deps
	@cmake --preset windows-bench >/dev/null
	@cmake --build --preset windows-bench

# The demo runs the release program (windows-x86); windows-x64 brings the
# timeout.exe stand-in for 64-bit programs, windows-bench the demo's helper.
demo: windows-x64 windows-x86 windows-bench
	@scripts/demo.sh

bench-build: deps
	@cmake --preset bench >/dev/null
	@cmake --build --preset bench

# The host benchmarks, then the Wine benchmark of the release program (which
# builds what it times).
bench: bench-build
	@build/bench/uninstall_bench
	@scripts/bench-wine.sh

property: deps
	@scripts/property.sh

# clang-tidy and cppcheck over the program and uninstcheck, and a check that
# every C++ file is formatted as .clang-format says.
static-analysis: deps
	@scripts/static-analysis.sh

clean:
	rm -rf build
