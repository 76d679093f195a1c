#!/usr/bin/env bash
# Configures and builds Zolvan.vst3, the test host and the tests (Release). ZOLVAN_JOBS caps the
# parallel compiles (default: one per core).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ZOLVAN_BUILD_DIR:-$here/build}"
deps="${ZOLVAN_DEPS:-${XDG_CACHE_HOME:-$HOME/.cache}/zolvan-deps}"
export CCACHE_BASEDIR="$here"
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZOLVAN_DEPS_DIR="$deps" "$@"
fi
cmake --build "$build" --parallel "${ZOLVAN_JOBS:-$(nproc)}"
