#!/usr/bin/env bash
# Zolvan in Ardour: the DAW's own VST3 scanner indexes the bundle, then a
# headless session processes audio through it (tests/host/ardour_session.lua).
set -euo pipefail
bundle="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
command -v ardour7-lua > /dev/null || { echo "ardour7-lua not found (scripts/setup.sh installs ardour)"; exit 1; }

home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/.vst3"
ln -s "$bundle" "$home/.vst3/Zolvan.vst3"

HOME="$home" LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -f "$home/.vst3/Zolvan.vst3"
log="$home/session.log"
HOME="$home" timeout 120 ardour7-lua "$here/ardour_session.lua" "$home/session" > "$log" 2>&1 || true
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
