#!/usr/bin/env bash
# Configures and builds Zolvan.vst3, the test host and the tests (Release).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ZOLVAN_BUILD_DIR:-$here/build}"
export CCACHE_BASEDIR="$here"
export CCACHE_DIR="${CCACHE_DIR:-$here/.deps/ccache}"
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@"
fi
cmake --build "$build" --parallel "$(nproc)"
