# conekernels: the two commands are `make demo` and `make test`.
.PHONY: demo test octave format bench

OCTAVE := scripts/octave.sh

# Builds the Octave MEX commands and runs the main job.
demo:
	@scripts/deps.sh demo
	@$(MAKE) --no-print-directory octave
	$(OCTAVE) examples/socp_demo.m
	$(OCTAVE) examples/lyapunov_demo.m

# Builds everything for both hosts and runs every test.
test:
	@scripts/deps.sh test
	@scripts/run-tests.sh

# Benchmarks in the substitute host and in Octave, with the CVXOPT peer:
# builds what they need and prints their tables (RUNS=N repetitions).
RUNS ?= 5
bench:
	@scripts/deps.sh bench
	@scripts/bench.sh $(RUNS)

# Just the Octave MEX files, into build/octave/.
octave:
	@$(OCTAVE) --eval "addpath('toolbox'); build_conekernels('outdir', 'build/octave')"

# The Octave package build/conekernels-<version>.tar.gz, for pkg install
# (PACKAGE_DIR=D writes it into D instead).
.PHONY: package
PACKAGE_DIR ?= build
package:
	@scripts/deps.sh demo
	@$(OCTAVE) --eval "addpath('scripts'); make_package('$(PACKAGE_DIR)');"

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')
