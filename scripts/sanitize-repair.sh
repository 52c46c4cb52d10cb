#!/usr/bin/env bash
# Builds the Paradox codec and repair suites with AddressSanitizer and UBSan
# in a build folder of their own (build-sanitize/) and runs them. Only those
# test targets and what they link are built, so it takes a fraction of a
# full build. Any sanitizer report fails the run.
#
#   bash scripts/sanitize-repair.sh [extra cmake arguments]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
out="$here/build-sanitize"
cmake -S "$here" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCS_SANITIZE=ON \
  -DCS_BUILD_BENCH=OFF -DCS_FUZZ=OFF "$@"
# The suites that drive the codec and the archive repair over damaged files.
# pxlib is an outside reference with crashes of its own (paradox/README.md):
# its cross-check suite is left out (the damage suite reads damaged files
# with pxlib only in a child process, and is in); so are the window and
# year-lock suites,
# which would pull the whole window kit and table store into this build and
# exercise no parsing of their own.
suites=(tst_paradox_codec tst_paradox_table tst_paradox_verify tst_paradox_rebuild
        tst_paradox_damage tst_repair_util tst_repair_archive tst_repair_cli)
cmake --build "$out" --parallel "$(nproc)" --target "${suites[@]}" dezovudezura
# Qt and fontconfig keep caches until exit that LeakSanitizer would report;
# what is checked here is memory misuse and undefined behaviour.
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export QT_QPA_PLATFORM=offscreen
regex="^($(IFS='|'; echo "${suites[*]}"))\$"
ctest --test-dir "$out" --output-on-failure --timeout 1800 -R "$regex"
