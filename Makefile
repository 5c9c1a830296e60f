# Entry points: `make run` builds and starts Kestrova, `make test` builds and runs the tests,
# `make check` is what CI runs (.ci/run): `make test`, then `make selftest` (the program's
# self-test on generated fixtures) beside `make sanitize` (the tests built with
# AddressSanitizer and UndefinedBehaviorSanitizer by clang, in build-asan) and `make fuzz`
# (each fuzz target for FUZZ_SECONDS on the committed corpus), with the time of each stage.
BUILD ?= build
CHECKED ?= build-asan
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 45
# ONE_OFF=1 (.ci/run on a clean clone): a build made for one run, with line tables only,
# shared precompiled headers and unity batches (KESTROVA_ONE_OFF_BUILD in CMakeLists.txt).
ONE_OFF ?=
ONE_OFF_FLAGS = $(if $(ONE_OFF),-DKESTROVA_ONE_OFF_BUILD=ON)
# What the checked build covers: the engines, where memory faults would hide.
CHECKED_FOLDERS ?= core;media;media/video;media/audio;photo
# Leaks are checked; the few that third-party libraries keep on purpose are listed in the
# suppression file.
SANITIZER_ENV = ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=0 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizers/lsan.supp:print_suppressions=0 \
	UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

.PHONY: deps configure build run test clean check checked-build sanitize fuzz selftest

deps:
	bash scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(ONE_OFF_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/kestrova $(ARGS)

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# The program's own self-test on generated fixtures; fails when a step fails.
selftest: build
	bash scripts/selftest $(BUILD)

checked-build: deps
	CC=clang CXX=clang++ cmake -S . -B $(CHECKED) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" -DKESTROVA_FUZZ=ON \
		-DKESTROVA_ONLY_FOLDERS="$(CHECKED_FOLDERS)" $(ONE_OFF_FLAGS)
	cmake --build $(CHECKED) -j $(JOBS)

sanitize: checked-build
	cd $(CHECKED) && $(SANITIZER_ENV) QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

fuzz: checked-build
	bash fuzz/run $(CHECKED) $(FUZZ_SECONDS)

check:
	bash .ci/run

clean:
	rm -rf $(BUILD) $(CHECKED)
