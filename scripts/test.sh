#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/scripts/setup.sh"
bash "$here/scripts/build.sh"
cd "${ZOLVAN_BUILD_DIR:-$here/build}"
ctest --output-on-failure --parallel "$(nproc)" --timeout 600
bash "$here/scripts/pluginval.sh" "$(pwd)/Zolvan_artefacts/Release/VST3/Zolvan.vst3"
bash "$here/scripts/sanitizers.sh"
