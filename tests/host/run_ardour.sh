#!/usr/bin/env bash
# Zolvan in Ardour, installed as a user installs it: `cmake --install` puts the bundle where the
# install rule says, the DAW's own VST3 scanner indexes it there, then a headless session processes
# audio through it (tests/host/ardour_session.lua).
# Arguments: the built bundle, the build folder, and its configured install prefix and
# ZOLVAN_VST3_INSTALL_DIR.
set -euo pipefail
bundle="$1" build="$2" prefix="$3" override="$4"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
command -v ardour7-lua > /dev/null || { echo "ardour7-lua not found (scripts/setup.sh installs ardour)"; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
home="$work/home" stage="$work/stage"
mkdir -p "$home"

# The install runs as whoever runs the test, with a home of its own, and is staged under DESTDIR
# so that the shared system folders are never touched. Staged, it takes the folder a root install
# would, whoever runs it.
HOME="$home" DESTDIR="$stage" cmake --install "$build"
folder="${override:-$prefix/lib/vst3}"
installed="$(cd "$stage" && find . -name Zolvan.vst3 -prune | sed 's/^\.//')"
[ "$installed" = "$folder/Zolvan.vst3" ] || { echo "FAILED: the install should put Zolvan.vst3 into $folder, not: ${installed:-nothing}"; exit 1; }
diff -r "$bundle" "$stage$folder/Zolvan.vst3" || { echo "FAILED: the installed bundle differs from the built one"; exit 1; }
echo "ok: cmake --install puts Zolvan.vst3 into $folder"

# Ardour looks in the staged folder, as it looks in the real one. It trusts a scan only when its
# cache file is dated a later second than the plug-in's binary, which keeps the build's time through
# the install: a test run in the second of the link found its own scan stale and the plug-in
# missing. One second after the install, the scan is later than the link whenever that was.
sleep 1
export HOME="$home" VST3_PATH="$stage$folder"
LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -f "$VST3_PATH/Zolvan.vst3"
log="$work/session.log"
timeout 120 ardour7-lua "$here/ardour_session.lua" "$work/session" > "$log" 2>&1 || true
cat "$log"

value() { awk -v key="$1:" '$1 == key { print $2 }' "$log"; }
latency="$(value latency)"; bypassed="$(value bypassed)"; default="$(value default)"; squashed="$(value squashed)"
[ -n "$latency" ] && [ -n "$bypassed" ] && [ -n "$default" ] && [ -n "$squashed" ] || { echo "ardour: session did not run"; exit 1; }
python3 - "$latency" "$bypassed" "$default" "$squashed" <<'PY'
import sys
latency, bypassed, default, squashed = int(sys.argv[1]), *map(float, sys.argv[2:])
checks = [
    (latency > 0, f"Ardour sees a latency of {latency} samples"),
    (-19.0 < bypassed < -17.0, f"the dummy sine passes at {bypassed:.1f} dB with the plug-in off"),
    (default < bypassed, f"the default settings compress ({default:.1f} dB)"),
    (squashed < bypassed - 10.0, f"the lowest threshold squashes the sine ({squashed:.1f} dB)"),
]
for ok, what in checks:
    print(("ok: " if ok else "FAILED: ") + what)
sys.exit(0 if all(ok for ok, _ in checks) else 1)
PY
