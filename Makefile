# conekernels: the two commands are `make demo` and `make test`.
.PHONY: demo test octave format bench windows

OCTAVE := scripts/octave.sh

# Builds the Octave MEX commands and runs the main job.
demo:
	@scripts/deps.sh demo
	@$(MAKE) --no-print-directory octave
	$(OCTAVE) examples/socp_demo.m
	$(OCTAVE) examples/lyapunov_demo.m
	$(OCTAVE) examples/sdp_demo.m
	$(OCTAVE) examples/ipm_demo.m
	$(OCTAVE) examples/batch_demo.m

# Builds everything for both hosts and runs every test.
test:
	@scripts/deps.sh test
	@scripts/run-tests.sh

# The MinGW-w64 cross build for Windows, its unit tests, case tables and
# benchmark run under Wine, and its bits against the Linux build made the
# same way (scripts/windows.sh).
windows:
	@scripts/windows.sh

# Benchmarks in the substitute host and in Octave, with the CVXOPT peer
# and CSDP (Debian's coinor-csdp, installed by deps.sh): builds what they
# need and prints their tables (RUNS=N repetitions).
RUNS ?= 5
bench:
	@scripts/deps.sh bench
	@scripts/bench.sh $(RUNS)

# Just the Octave builds of the commands, by the same CMake build as the
# tests: embedded oct-files into build/octave/ (the default build), plain
# MEX files into build/octave-mex/, embedded MEX gateways into
# build/octave-gateway/.
RELEASE_CONFIG := -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCONEKERNELS_OCTAVE_OUTPUT=$(CURDIR)/build
octave:
	@mkdir -p build
	@cmake -S . -B build/release $(RELEASE_CONFIG) > build/release.configure.log 2>&1 || \
	  { cat build/release.configure.log; exit 1; }
	@cmake --build build/release -j $${JOBS:-$$(nproc)} --target octave_commands > build/release.build.log 2>&1 || \
	  { grep -v "^\[" build/release.build.log; exit 1; }
	@grep -v -e "^\[" -e "^g\?make\[[0-9]*\]: .* directory" build/release.build.log || true

# The solver's randomized scaled campaign (tests/octave/scaled_campaign.m,
# doc/campaign.md) in the default build for SECONDS seconds, seed SEED;
# fails on any failure and prints its reproducers.
SECONDS ?= 3600
SEED ?= $(shell date +%s)
.PHONY: campaign
campaign:
	@$(MAKE) --no-print-directory octave
	OPENBLAS_NUM_THREADS=1 $(OCTAVE) --eval "addpath('build/octave'); addpath('tests/octave'); scaled_campaign($(SECONDS), $(SEED))"

# The Octave package build/conekernels-<version>.tar.gz, for pkg install
# (PACKAGE_DIR=D writes it into D instead).
.PHONY: package
PACKAGE_DIR ?= build
package:
	@scripts/deps.sh demo
	@$(OCTAVE) --eval "addpath('scripts'); make_package('$(PACKAGE_DIR)');"

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')
