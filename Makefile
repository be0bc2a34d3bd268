# Top-level entry points. The CMake build tree is build/; the install image is staged in
# build/image/. Sanitizer builds live in build-asan/ (clang: address and undefined-behaviour
# sanitizers, with the fuzz targets) and build-tsan/; build-plain/ holds what the sanitizers
# cannot run.
JOBS   ?= $(shell nproc)
PREFIX ?= /usr/local/orvik
CMAKE  := cmake -G Ninja -Wno-dev

.PHONY: all deps build test test-folder test-sanitize test-tsan bench fuzz demo docs-images install clean screenshots \
        ci-time build-sanitize build-thread-tests build-fuzzers build-unsanitized test-unsanitized

all: build


deps:
	scripts/install-deps

build/build.ninja:
	$(CMAKE) -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: build/build.ninja
	cmake --build build -j $(JOBS)

test: deps build
	cd build && ctest -j $(JOBS) --output-on-failure

# The tests of one folder and those below it, after building what changed:
#   make test-folder F=fx/color
# Each test's label names its folder less the tests/ part (ctest -L ':fx/color(/|$)'). Each
# test program runs whole, a few processes a program (build/tests-whole), as in CI; a failing
# test is then run alone with `cd build && ctest -R Suite.Case`.
test-folder: deps build
	@test -n "$(F)" || { echo "make test-folder F=<folder>, as fx/color or core"; exit 2; }
	cd build/tests-whole && ctest -j $(JOBS) -L ':$(patsubst %/,%,$(F))(/|$$)' --no-tests=error --output-on-failure

# Renders the demo composite (demo/composite.orv, commented as an example to copy): 24
# frames written to build/demo/comp.0001.tif to comp.0024.tif.
demo: deps build
	@rm -rf build/demo && mkdir -p build/demo
	build/image/bin/orvx -exec demo/composite.orv -t 1-24
	@echo "demo: wrote build/demo/comp.0001.tif to build/demo/comp.0024.tif"
	@echo "demo: play them with: build/image/bin/orvv 'build/demo/comp.#.tif'"

# Runs the examples of README.md and docs/reference/ and writes their pictures into
# docs/images/ (the test Docs.ExamplesRender runs them again and compares), then takes the
# interface's picture with the demo composite loaded (docs/images/interface.png, on Xvfb).
docs-images: deps build
	scripts/docs-examples update build/image
	scripts/screenshots demo/composite.orv
	cp build/screenshots/default.png docs/images/interface.png

# Screenshots of the interface with the demo loaded (demo/demo.orv; scripts/screenshots takes
# another script as its argument), default and gui.hsp layouts, each on an
# Xvfb server of its own: build/screenshots/default.png and hsp.png (docs/reference/interface.md
# shows them).
screenshots: deps build
	scripts/screenshots

# One tree serves the sanitizer run of every test and the fuzz targets: clang, address and
# undefined-behaviour sanitizers, and libFuzzer's coverage instrumentation (ZU_FUZZ).
build-asan/build.ninja:
	$(CMAKE) -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang \
	    -DCMAKE_CXX_COMPILER=clang++ -DZU_SANITIZE=address -DZU_FUZZ=ON -DZU_UNITY=ON

build-sanitize: deps build-asan/build.ninja
	cmake --build build-asan -j $(JOBS)

# Leaks inside the X and Mesa libraries (the interface's X11 tests) are theirs, not ours. The
# sanitizer's frames are several times the plain build's, so the stack is 64 MB (the tests of
# deep recursion nest 900 calls of the expression evaluator).
test-sanitize: build-sanitize
	rm -rf build-asan/test-reports
	cd build-asan && { ulimit -s 65536 2>/dev/null || true; } && UBSAN_OPTIONS=print_stacktrace=1 \
	    LSAN_OPTIONS=suppressions=$(CURDIR)/cmake/lsan-x11.supp \
	    ctest -j $(JOBS) --output-on-failure

build-tsan/build.ninja:
	$(CMAKE) -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZU_SANITIZE=thread -DZU_UNITY=ON

# Only the tests of threads, locks, interning and the worker pool run under ThreadSanitizer.
build-thread-tests: deps build-tsan/build.ninja
	cmake --build build-tsan -j $(JOBS) --target zu_thread_tests

test-tsan: build-thread-tests
	rm -rf build-tsan/test-reports
	cd build-tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
	    ctest -j $(JOBS) -L '^threads' --output-on-failure

# The tests that no sanitizer run hosts (skipped by the last test-sanitize and not run by
# test-tsan), built and run in a plain tree of their own, build-plain/ (scripts/test-unsanitized).
build-unsanitized: deps
	scripts/test-unsanitized build $(JOBS)

test-unsanitized: build-unsanitized
	scripts/test-unsanitized run $(JOBS)

build-bench/build.ninja:
	$(CMAKE) -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DZU_BUILD_BENCH=ON

bench: deps build-bench/build.ninja
	cmake --build build-bench -j $(JOBS)
	@for b in build-bench/bench/bench_* build-bench/bench/roto/bench_*; do echo "== $$b"; $$b || exit 1; done
	@# The same loops in Lua, for comparison (Debian package lua5.4).
	@if command -v lua5.4 >/dev/null; then for l in bench/*.lua; do echo "== $$l"; lua5.4 $$l; done; \
	else echo "lua5.4 not installed: apt-get install lua5.4 to compare bench_eval with Lua"; fi

# libFuzzer over every reader and parser listed in FUZZ_TARGETS below (outside input: scripts,
# image files, saved forms, edit lists, fonts, converter files), for FUZZ_TIME seconds each.
# Each target is listed with its seed corpus (the kept inputs that the unit tests replay), its
# longest input and, for some, a fixture folder it is seeded with too. The targets are built in
# the sanitizer tree (build-asan/fuzz/) and run JOBS at a time (scripts/fuzz-run), each one's
# output kept in build-asan/fuzz/<name>.log and shown when it fails. New inputs go to
# build-asan/fuzz/corpus-<name>; crashes are written to build-asan/fuzz/<name>-* (copy the
# ones worth keeping into the seed corpus, fixed). CI runs it briefly, so that a fuzz build
# that cannot fuzz does not go unseen. The targets run with their messages sent nowhere
# (-close_fd_mask=2); the fuzzer's own output stays.
FUZZ_TIME ?= 60
FUZZ_TARGETS :=
FUZZ_TARGETS += parser:core/script/tests/fuzz-corpus:4096
FUZZ_TARGETS += xl:io/pipeline/tests/fuzz-corpus:4096
FUZZ_TARGETS += ilimage:io/file/tests/fuzz-corpus:65536
FUZZ_TARGETS += cineon:fx/formats/cineon/tests/fuzz-corpus-cineon:65536
FUZZ_TARGETS += dpx:fx/formats/dpx/tests/fuzz-corpus-dpx:65536
FUZZ_TARGETS += rla:fx/formats/rla/tests/fuzz-corpus-rla:65536
FUZZ_TARGETS += tga:fx/formats/targa/tests/fuzz-corpus-tga:65536
FUZZ_TARGETS += sgi:fx/formats/sgi/tests/fuzz-corpus-sgi:65536
FUZZ_TARGETS += tiff:fx/formats/tiff/tests/fuzz-corpus-tiff:65536:fx/formats/tiff/tests/images
FUZZ_TARGETS += jpeg:fx/formats/jpeg/tests/fuzz-corpus-jpeg:65536
FUZZ_TARGETS += pcdb:fx/fileio/tests/fuzz-corpus-pcdb:65536
FUZZ_TARGETS += animbin:fx/generate/tests/fuzz-corpus-animbin:4096
FUZZ_TARGETS += animtext:fx/generate/tests/fuzz-corpus-animtext:4096
FUZZ_TARGETS += stroke:fx/paint/tests/fuzz-corpus-stroke:8192
FUZZ_TARGETS += yuv:fx/formats/yuv/tests/fuzz-corpus-yuv:4096
FUZZ_TARGETS += edl:video/edl/tests/fuzz-corpus-edl:4096
FUZZ_TARGETS += mediadb:video/hardware/tests/fuzz-corpus-mediadb:32768
FUZZ_TARGETS += fastfilein:video/ui/tests/fuzz-corpus-fastfilein:4096
FUZZ_TARGETS += pmscrub:plugins/keyers/tests/fuzz-corpus-pmscrub:65536
FUZZ_TARGETS += zuic:converters/tests/fuzz-corpus-zuic:65536
FUZZ_TARGETS += truetype:fonts/tests/fuzz-corpus-truetype:65536
FUZZ_TARGETS += tif:converters/tests/fuzz-corpus-tif:65536:fx/formats/tiff/tests/images
FUZZ_TARGETS += pfa:fonts/tests/fuzz-corpus-pfa:65536
FUZZ_TARGETS += pfb:fonts/tests/fuzz-corpus-pfb:65536
FUZZ_TARGETS += afm:fonts/tests/fuzz-corpus-afm:16384
FUZZ_TARGETS += jpg:converters/tests/fuzz-corpus-jpg:65536:fx/formats/jpeg/tests/images
FUZZ_TARGETS += png:converters/tests/fuzz-corpus-png:65536:converters/tests/images
FUZZ_TARGETS += sgiconv:converters/tests/fuzz-corpus-sgiconv:65536:fx/formats/sgi/tests/fuzz-corpus-sgi
FUZZ_TARGETS += cinconv:converters/tests/fuzz-corpus-cinconv:65536:fx/formats/cineon/tests/fuzz-corpus-cineon
FUZZ_TARGETS += als:converters/tests/fuzz-corpus-als:65536
FUZZ_TARGETS += alsz:converters/tests/fuzz-corpus-alsz:65536
FUZZ_TARGETS += yuvframe:converters/tests/fuzz-corpus-yuvframe:16384
FUZZ_TARGETS += pnm:converters/tests/fuzz-corpus-pnm:65536:converters/tests/images
FUZZ_TARGETS += bmp:converters/tests/fuzz-corpus-bmp:65536:converters/tests/images
FUZZ_TARGETS += tgaconv:converters/tests/fuzz-corpus-tgaconv:65536:fx/formats/targa/tests/fuzz-corpus-tga
FUZZ_TARGETS += qntframe:converters/tests/fuzz-corpus-qntframe:16384
FUZZ_TARGETS += shapedata:plugins/roto/tests/fuzz-corpus-shapedata:8192
FUZZ_TARGETS += softimage:converters/tests/fuzz-corpus-softimage:65536
FUZZ_TARGETS += mentalray:converters/tests/fuzz-corpus-mentalray:65536
FUZZ_TARGETS += sidefx:converters/tests/fuzz-corpus-sidefx:65536
FUZZ_TARGETS += dli:converters/tests/fuzz-corpus-dli:65536
FUZZ_TARGETS += rlaconv:converters/tests/fuzz-corpus-rlaconv:65536:fx/formats/rla/tests/fuzz-corpus-rla
FUZZ_TARGETS += gif:converters/tests/fuzz-corpus-gif:65536:converters/tests/images
FUZZ_TARGETS += xpm:converters/tests/fuzz-corpus-xpm:65536:converters/tests/images

build-fuzzers: deps build-asan/build.ninja
	cmake --build build-asan -j $(JOBS) --target \
	    $(foreach t,$(FUZZ_TARGETS),fuzz_$(firstword $(subst :, ,$(t))))

fuzz: build-fuzzers
	scripts/fuzz-run build-asan/fuzz $(FUZZ_TIME) $(JOBS) $(FUZZ_TARGETS)

# The steps of .ci/run one phase at a time, each build apart from its run, with the minutes
# of each phase at the end (scripts/ci-time). .ci/run is this with FUZZ_TIME=5.
ci-time:
	scripts/ci-time

install: build
	mkdir -p $(PREFIX)
	cp -a build/image/. $(PREFIX)/

clean:
	rm -rf build build-asan build-tsan build-plain build-bench
