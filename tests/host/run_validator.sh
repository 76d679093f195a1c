#!/usr/bin/env bash
# Runs Steinberg's VST3 validator on the bundle. Every test must pass except
# "Scan Programs", which flags the empty name of the plug-in's single program;
# that name is empty on purpose, so exactly that one failure is accepted.
set -u
validator="$1"
bundle="$2"
[ -x "$validator" ] || { echo "validator not found at $validator (run scripts/setup.sh)"; exit 1; }

log="$(mktemp)"
trap 'rm -f "$log"' EXIT
"$validator" "$bundle" > "$log" 2>&1
cat "$log"

failed_sections="$(awk '/^\[/ { if ($0 ~ /Failed\]/) print section; else if ($0 !~ /Succeeded\]/) section=$0 }' "$log")"
errors="$(grep -c '^ERROR:' "$log")"
expected_error="$(grep -c '^ERROR: Programlist 000->Program 000: has no name!!!$' "$log")"

if ! grep -q 'Result: .* tests passed, 1 tests failed' "$log"; then
    echo "validator: unexpected result line"; exit 1
fi
if [ "$failed_sections" != "[Scan Programs]" ] || [ "$errors" != "1" ] || [ "$expected_error" != "1" ]; then
    echo "validator: failures other than the known empty program name:"; echo "$failed_sections"; exit 1
fi
echo "validator: all tests passed except the known empty program name"
