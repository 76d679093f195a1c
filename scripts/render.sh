#!/usr/bin/env bash
# Installs what is needed, builds Zolvan.vst3 and runs audio through it in our
# VST3 host. Arguments go to zolvan-host (--in IN.wav --out OUT.wav --set ID=VALUE ...).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/scripts/setup.sh"
bash "$here/scripts/build.sh"
"${ZOLVAN_BUILD_DIR:-$here/build}/zolvan-host" "$@"
