#!/usr/bin/env bash
# Builds and runs the sanitizer checks with clang 22, each in a build folder of its own
# under build-sanitizers/ (or $ZOLVAN_SANITIZER_DIR):
#
#   address   ASan+UBSan: the unit tests (ZolvanTests) and the end-to-end tests
#             (ZolvanHostTests), the windows' among them, under xvfb-run, and the state-blob fuzzer for $ZOLVAN_FUZZ_SECONDS (60)
#   thread    TSan: the audio thread against parameter moves, state saves and loads
#   realtime  RTSan: processBlock called from a nonblocking function
#
#   scripts/sanitizers.sh                    all three
#   scripts/sanitizers.sh realtime thread    only these
#
# Run as root after scripts/setup.sh (scripts/test.sh runs it after the tests). Installs
# clang 22 from the machine's apt sources when it is missing. Only the targets that the
# checks run are built, with ZOLVAN_JOBS parallel compiles (default: one per core). Every
# check runs even when an earlier one fails; the exit code is non-zero when any failed.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
deps="${ZOLVAN_DEPS:-${XDG_CACHE_HOME:-$HOME/.cache}/zolvan-deps}"
root="${ZOLVAN_SANITIZER_DIR:-$here/build-sanitizers}"
fuzz_seconds="${ZOLVAN_FUZZ_SECONDS:-60}"
folders=("$@")
[ "${#folders[@]}" -gt 0 ] || folders=(address thread realtime)

started=$SECONDS
failed=()
timings=()

step() { # name, command...: runs the command, records its time; returns its status
    local name="$1" begin=$SECONDS status=0
    shift
    echo "sanitizers: $name"
    "$@" || status=$?
    timings+=("$(printf '%5ds  %s%s' $((SECONDS - begin)) "$name" "$([ "$status" -eq 0 ] || echo "  FAILED")")")
    [ "$status" -eq 0 ] || failed+=("$name")
    return "$status"
}

# ---- clang 22 ---------------------------------------------------------------------
# shellcheck source=packages.sh
source "$here/scripts/packages.sh"
install_missing_packages sanitizers clang-22 libclang-rt-22-dev

# ---- the framework, with the one change clang 22 needs ------------------------------
# JUCE 8.0.6 declares an AudioPluginInstance constructor that takes its channel layouts
# by value; the array decays to a pointer that no AudioProcessor constructor takes.
# gcc never looks at the unused template, clang 22 refuses it. The sanitizer folders
# build against a private copy with the parameter taken by reference, as the
# AudioProcessor constructor it forwards to does. Copying keeps the timestamps, so an
# unchanged framework rebuilds nothing.
[ -f "$deps/juce/CMakeLists.txt" ] || { echo "sanitizers: JUCE not found in $deps/juce: run scripts/setup.sh first" >&2; exit 1; }
mkdir -p "$root/deps"
rm -rf "$root/deps/juce.tmp"
cp -a "$deps/juce" "$root/deps/juce.tmp"
header="$root/deps/juce.tmp/modules/juce_audio_processors/processors/juce_AudioPluginInstance.h"
sed 's/AudioPluginInstance (const short channelLayoutList\[numLayouts\]\[2\])/AudioPluginInstance (const short (\&channelLayoutList)[numLayouts][2])/' \
    "$header" > "$header.new"
touch -r "$header" "$header.new"
mv "$header.new" "$header"
grep -q 'AudioPluginInstance (const short (&channelLayoutList)\[numLayouts\]\[2\])' "$header" \
    || { echo "sanitizers: the AudioPluginInstance constructor has changed; review the clang 22 fix" >&2; exit 1; }
rm -rf "$root/deps/juce"
mv "$root/deps/juce.tmp" "$root/deps/juce"

# ---- how reports name their frames --------------------------------------------------
# Debian's runtimes look for llvm-symbolizer-22 only. Any llvm-symbolizer will do, and
# binutils' addr2line when there is none; the suppression files need the frame names.
symbolizer="$(command -v llvm-symbolizer-22 || command -v llvm-symbolizer || command -v addr2line || true)"
common="allow_addr2line=1${symbolizer:+:external_symbolizer_path=$symbolizer}"

# ---- build --------------------------------------------------------------------------
export CCACHE_BASEDIR="$here"
# The framework's helper tool (juceaide) is the same in every folder; without the
# folder in the hash, the second and third folders take it from the cache.
export CCACHE_NOHASHDIR=1

build() { # folder, sanitizers, targets...
    local folder="$1" sanitizers="$2"
    shift 2
    cmake -S "$here" -B "$root/$folder" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang-22 -DCMAKE_CXX_COMPILER=clang++-22 \
        -DZOLVAN_DEPS_DIR="$root/deps" -DZOLVAN_SANITIZE="$sanitizers" > "$root/$folder.configure.log" \
        || { cat "$root/$folder.configure.log" >&2; return 1; }
    cmake --build "$root/$folder" --parallel "${ZOLVAN_JOBS:-$(nproc)}" --target "$@"
}

run_address() {
    export ASAN_OPTIONS="$common:detect_leaks=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1"
    export UBSAN_OPTIONS="$common:print_stacktrace=1:halt_on_error=1"
    # What the framework leaks only where a test runs out of memory on purpose.
    export LSAN_OPTIONS="suppressions=$here/tests/framework/lsan-suppressions.txt"
    # Both under a virtual display, so that the windows are opened, driven and closed too; large
    # enough for the widest window (two panels at 200 %). Resident memory says nothing while
    # freed memory sits in the sanitizer's quarantine, so the test that measures it is left out.
    local display=(xvfb-run -a -s "-screen 0 2600x1500x24")
    step "address: unit tests" "${display[@]}" "$root/address/tests/ZolvanTests" --gtest_brief=1 || true
    step "address: end-to-end tests" "${display[@]}" "$root/address/tests/ZolvanHostTests" --gtest_brief=1 \
        --gtest_filter=-EditorHost.tenOpenWindowsShareTheDecodedImages || true

    # New inputs go to a work folder; the committed corpus is only read.
    mkdir -p "$root/fuzz-corpus" "$root/fuzz-artifacts"
    step "address: state fuzzer, ${fuzz_seconds}s" "$root/address/tests/fuzz/ZolvanStateFuzzer" \
        -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$root/fuzz-artifacts/" "$root/fuzz-corpus" "$here/tests/fuzz/corpus" || true
}

run_thread() {
    export TSAN_OPTIONS="$common"
    step "thread: audio thread against state saves and loads" "$root/thread/tests/threads/ZolvanThreadTests" --gtest_brief=1 || true
}

run_realtime() {
    export RTSAN_OPTIONS="$common"
    step "realtime: processBlock in a nonblocking call" "$root/realtime/tests/realtime/ZolvanRealtimeTests" --gtest_brief=1 || true
}

for folder in "${folders[@]}"; do
    case "$folder" in
        address) targets=(ZolvanTests ZolvanHostTests ZolvanStateFuzzer) sanitizers=address,undefined ;;
        thread) targets=(ZolvanThreadTests) sanitizers=thread ;;
        realtime) targets=(ZolvanRealtimeTests) sanitizers=realtime ;;
        *)
            echo "sanitizers: unknown folder '$folder' (address, thread, realtime)" >&2
            exit 2
            ;;
    esac
    if step "$folder: build" build "$folder" "$sanitizers" "${targets[@]}"; then
        "run_$folder"
    fi
done

echo "sanitizers: done in $((SECONDS - started))s"
printf '%s\n' "${timings[@]}"
if [ "${#failed[@]}" -gt 0 ]; then
    echo "sanitizers: FAILED: ${failed[*]}" >&2
    exit 1
fi
