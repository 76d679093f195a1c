#!/usr/bin/env bash
# Zolvan against two other makers' compressors (LSP Compressor Stereo and Calf Compressor, LV2),
# loaded in one process and run in turn over the same signal: builds the Release bundle and
# zolvan-peerbench, then runs it pinned to one core. Options go to the program
# (--rounds N, --seconds S). ZOLVAN_BENCH_CORE picks the core (default: the last one);
# ZOLVAN_JOBS caps the parallel compiles.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ZOLVAN_BUILD_DIR:-$here/build}"
bash "$here/scripts/setup.sh" > /dev/null
# The peers: other makers' LV2 compressors, installed only for this benchmark.
# shellcheck source=packages.sh
source "$here/scripts/packages.sh"
install_missing_packages peerbench lsp-plugins-lv2 calf-plugins
[ -f "$build/CMakeCache.txt" ] || bash "$here/scripts/build.sh"
cmake --build "$build" --parallel "${ZOLVAN_JOBS:-$(nproc)}" --target Zolvan_VST3 zolvan-peerbench
exec taskset -c "${ZOLVAN_BENCH_CORE:-$(($(nproc) - 1))}" "$build/zolvan-peerbench" "$@"
