#!/bin/sh
# Builds the tree with AddressSanitizer + UndefinedBehaviorSanitizer in
# build-asan/ and with ThreadSanitizer in build-tsan/, and runs the whole test
# suite under each. Any report fails the test that made it, so the script ends
# non-zero.
#
#   tools/sanitize.sh            both builds
#   tools/sanitize.sh asan|tsan  one of them
#   JOBS=6 tools/sanitize.sh     build and test jobs (default: nproc)
#
# The suppression files next to this script cover only reports that arise
# inside Qt's own libraries; each entry says which internal and why.
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=${JOBS:-$(nproc)}
kinds=${*:-asan tsan}

run() {
  kind=$1 flags=$2
  dir=build-$kind
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
    -DCMAKE_CXX_FLAGS="$flags -fno-omit-frame-pointer" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags"
  cmake --build "$dir" -j"$jobs"
  ctest --test-dir "$dir" --output-on-failure -j"$jobs"
}

for kind in $kinds; do
  case $kind in
  asan)
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1 \
    LSAN_OPTIONS=suppressions=$root/tools/lsan.supp:print_suppressions=0 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=$root/tools/ubsan.supp \
      run asan "-fsanitize=address,undefined -fno-sanitize-recover=undefined"
    ;;
  tsan)
    # Qt's futex-based mutexes are invisible to TSan in an uninstrumented
    # libQt6Core; see tools/tsan.supp. QT_NO_GLIB: Qt's own event dispatcher,
    # whose wake-up (QEventDispatcherUNIX::wakeUp) the suppressions can name;
    # glib's has no symbols. die_after_fork=0: tests/AsUser.h runs a part of
    # a test as another user in a forked child, which starts threads of its
    # own (the window's); TSan refuses that by default.
    QT_NO_GLIB=1 \
    TSAN_OPTIONS=suppressions=$root/tools/tsan.supp:halt_on_error=0:second_deadlock_stack=1:print_suppressions=0:die_after_fork=0 \
      run tsan "-fsanitize=thread"
    ;;
  *)
    echo "usage: $0 [asan] [tsan]" >&2
    exit 2
    ;;
  esac
done
