# The two commands of the README: `make demo` and `make test`. Both set up a fresh machine first.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build test tsan demo screenshot bench package clean

all: build

deps:
	@scripts/install-deps $(abspath $(BUILD))/deps

configure: deps
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The unit and script test programs built with ThreadSanitizer in a build folder of their own and
# run with the suppressions of tests/tsan.supp (the script engine's own threads only); any report
# fails the run.
TSAN_BUILD ?= build-tsan
TSAN_RUN = TSAN_OPTIONS="suppressions=$(abspath tests/tsan.supp)"
tsan: deps
	@cmake -S . -B $(TSAN_BUILD) -DLOGMON_THREAD_SANITIZER=ON \
		-DV8_ROOT=$(abspath $(BUILD))/deps/libnode/usr >/dev/null
	@cmake --build $(TSAN_BUILD) -j $(JOBS) --target logmon_unit_tests logmon_script_tests
	$(TSAN_RUN) $(TSAN_BUILD)/tests/logmon_unit_tests
	$(TSAN_RUN) $(TSAN_BUILD)/tests/logmon_script_tests

demo: build
	scripts/demo $(abspath $(BUILD))

# The Debian package: $(BUILD)/logmon_<version>_<arch>.deb.
package: build
	cd $(BUILD) && cpack -G DEB

# The README's screenshot, taken again: docs/screenshot.png.
screenshot: build
	scripts/screenshot $(abspath $(BUILD))

# Not part of `make test`: installs the peers the benchmark compares against (lnav, glogg) where
# they are missing and it runs as root, builds the benchmark and runs it on an X display of its
# own, then the rotation run (logmon beside tail -F under logrotate) where logrotate is installed.
# The whole benchmark writes and reads files of gigabytes for a few minutes;
# `make bench BENCH_FLAGS=--quick` leaves the large files and the reads in fresh processes out.
# Its last part is a soak of 30 minutes (1 with --quick; `BENCH_FLAGS="--soak-minutes M"` to
# choose, `--soak` for the soak alone): a writer at 50,000 lines/s with a rename rotation every 5
# minutes, followed with --keep-rows 1000000, every line checked and the memory sampled.
BENCH_FLAGS ?=
bench: build
	@scripts/install-bench-peers
	@cmake --build $(BUILD) --target logmon_bench -j $(JOBS)
	tests/with-xvfb $(BUILD)/logmon_bench $(BENCH_FLAGS)
	@cmake --build $(BUILD) --target logmon_merge_bench -j $(JOBS)
	$(BUILD)/logmon_merge_bench $(filter --quick,$(BENCH_FLAGS))
	@if command -v logrotate >/dev/null; then \
		bench/rotation_run --seconds 20 --logmon $(BUILD)/logmon; \
	else \
		echo "rotation run skipped: logrotate is not installed (apt-get install logrotate)"; \
	fi

clean:
	rm -rf $(BUILD)
