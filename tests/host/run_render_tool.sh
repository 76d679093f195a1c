#!/usr/bin/env bash
# The README's render command as a smoke test: zolvan-host renders its test signal (2 s at 48 kHz),
# exits 0, prints the plug-in's latency and the file it wrote, and that file is a whole WAV file of
# the signal's 96000 stereo frames of 32-bit floats. A render whose commit failed prints its figures
# all the same, so the status and the file are what tell.
#
#   run_render_tool.sh ZOLVAN_HOST OUT
set -u
host="$1"
out="$2"
rm -f "$out"
said="$("$host" --out "$out" 2>&1)"
status=$?
echo "$said"
# wholeWav FILE FRAMES: FILE's RIFF length is its size, and its data chunk holds FRAMES stereo
# frames of 32-bit samples and ends the file.
wholeWav() {
    /usr/bin/python3 - "$@" <<'PY'
import os, struct, sys
path, frames = sys.argv[1], int(sys.argv[2])
data = open(path, "rb").read()
if data[:4] != b"RIFF" or data[8:12] != b"WAVE" or struct.unpack("<I", data[4:8])[0] + 8 != len(data):
    sys.exit(f"{path}: not a whole RIFF file of its {len(data)} bytes")
at = 12
while at + 8 <= len(data):
    chunk, length = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
    if chunk == b"data":
        if length != frames * 8 or at + 8 + length != len(data):
            sys.exit(f"{path}: its data chunk holds {length} bytes, not the {frames * 8} of {frames} frames")
        sys.exit(0)
    at += 8 + length + (length & 1)
sys.exit(f"{path}: no data chunk")
PY
}
if [ "$status" -ne 0 ]; then
    echo "FAIL: zolvan-host --out $out -> status $status"
    exit 1
fi
if [[ "$said" != *"latency:"* || "$said" != *"wrote:          $out"* ]]; then
    echo "FAIL: zolvan-host --out $out did not print its latency and the file it wrote"
    exit 1
fi
wholeWav "$out" 96000 || exit 1
echo "rendered: $out, whole"
