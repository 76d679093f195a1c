#!/usr/bin/env bash
# Runs pluginval, the open-source plug-in validator, at strictness level 10 on the built
# bundle, its editor tests included, under a virtual display.
#
# The validator is taken from $PLUGINVAL when that names a binary; otherwise it is built
# once from its source (../shared/third-party/pluginval beside this checkout, or
# $PLUGINVAL_SOURCE_ROOT/third-party/pluginval) against our unpacked framework, into the
# dependency cache, so reruns do not rebuild it. Without either, the check is skipped
# and says so. Nothing of pluginval is copied into this tree.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
deps="${ZOLVAN_DEPS:-${XDG_CACHE_HOME:-$HOME/.cache}/zolvan-deps}"
build="${ZOLVAN_BUILD_DIR:-$here/build}"
bundle="${1:-$build/Zolvan_artefacts/Release/VST3/Zolvan.vst3}"
shared="${PLUGINVAL_SOURCE_ROOT:-$here/../shared}"

pluginval="${PLUGINVAL:-}"
if [ -z "$pluginval" ]; then
    if [ ! -f "$shared/third-party/pluginval/CMakeLists.txt" ] || [ ! -f "$shared/tools/build-pluginval.sh" ]; then
        echo "pluginval: skipped (no PLUGINVAL binary and no pluginval source at $shared/third-party/pluginval)"
        exit 0
    fi
    # Its plug-in scanner hosts LADSPA too, so it needs the LADSPA header to build.
    # shellcheck source=packages.sh
    source "$here/scripts/packages.sh"
    install_missing_packages pluginval ladspa-sdk
    echo "pluginval: building it once into $deps/pluginval-build"
    pluginval="$(bash "$shared/tools/build-pluginval.sh" "$deps/juce" "$deps/pluginval-build" | tail -n 1)"
fi
[ -x "$pluginval" ] || { echo "pluginval: not an executable: $pluginval" >&2; exit 1; }
[ -d "$bundle" ] || { echo "pluginval: no bundle at $bundle (build first)" >&2; exit 1; }

log="$(mktemp)"
trap 'rm -f "$log"' EXIT
status=0
xvfb-run -a "$pluginval" --strictness-level 10 --validate-in-process \
    --timeout-ms 600000 --validate "$bundle" > "$log" 2>&1 || status=$?
tail -n 40 "$log"
if [ "$status" -ne 0 ] || ! grep -q 'SUCCESS' "$log"; then
    echo "pluginval: FAILED (exit $status)" >&2
    exit 1
fi
echo "pluginval: passed at strictness level 10"
