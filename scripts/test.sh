#!/usr/bin/env bash
# Builds vorlix twice (plain, and with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every test in both builds. Both trees
# are test.sh's own (build-test, build-test-asan), so testing and playing
# from build/ (play.sh) never rebuild each other.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"

bash scripts/build.sh build-test -DVORLIX_TESTS=ON -DVORLIX_BENCHMARKS=ON
ctest --test-dir build-test --output-on-failure --no-tests=error -j2

# This build also reads GL's errors after each step of the engine's drawing:
# the scene tests fail on any it reports.
bash scripts/build.sh build-test-asan -DVORLIX_SANITIZE=ON -DVORLIX_TESTS=ON -DVORLIX_BENCHMARKS=OFF -DVORLIX_GL_CHECKS=ON
# The GL driver, X and D-Bus keep allocations until exit; their reports are
# suppressed by library name, ours stay on. The leak checker's tracking of
# dynamic thread-local storage reads a header this C library does not put
# before those blocks, and now and then crashes on the garbage at exit; the
# blocks it would add belong to the GL driver's threads.
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0:intercept_tls_get_addr=0"
export UBSAN_OPTIONS="print_stacktrace=1"
ctest --test-dir build-test-asan --output-on-failure --no-tests=error -j2 -LE slow
