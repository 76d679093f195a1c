#!/usr/bin/env bash
# The render tool says no to what it cannot read: each bad argument list exits non-zero with a
# message naming what is wrong and what the parameter or option takes, and writes nothing. A
# choice given by its text, in any case, renders what its index renders; a ratio is a number,
# read by value and never as an index, so each ratio written as a decimal renders what its text
# renders.
#
#   run_render_arguments.sh ZOLVAN_HOST WORK_DIR [ZOLVAN_EDITOR]
set -u
host="$1"
work="$2"
editor="${3:-}"
mkdir -p "$work"
passed=0
failed=0

# refused TOOL OUT MESSAGE ARGUMENT...: TOOL --out OUT ARGUMENT... fails, says MESSAGE, writes no OUT.
refused() {
    local tool="$1" out="$2" expected="$3"
    shift 3
    rm -f "$out"
    local said status
    said="$("$tool" --out "$out" "$@" 2>&1 >/dev/null)"
    status=$?
    if [ "$status" -ne 0 ] && [ ! -e "$out" ] && [[ "$said" == *"$expected"* ]]; then
        passed=$((passed + 1))
    else
        echo "FAIL: $(basename "$tool") $* -> status $status, $([ -e "$out" ] && echo "wrote $out" || echo "no file"), said: $said"
        echo "      expected a failure saying: $expected"
        failed=$((failed + 1))
    fi
}

refusedByHost() { refused "$host" "$work/refused.wav" "$@"; }

threshold='threshold (Threshold) takes a number from -40 to 0 (shown as "-40.0" to "0.0")'
refusedByHost "\"abc\" is not a number; $threshold" --set threshold=abc
refusedByHost "\"\" is not a number; $threshold" --set threshold=
refusedByHost "\"-20dB\" is not a number; $threshold" --set threshold=-20dB
refusedByHost "\"nan\" is not a number; $threshold" --set threshold=nan
refusedByHost "\"0x10\" is not a number; $threshold" --set threshold=0x10
refusedByHost "-100 is outside the range; $threshold" --set threshold=-100
refusedByHost "0.5 is outside the range; $threshold" --set threshold=0.5
# A later bad argument refuses the good ones before it too.
refusedByHost "1e3 is outside the range; $threshold" --set ratio=4 --set threshold=1e3
# Each parameter's range is its own, found once however often it is set.
refusedByHost "0.5 is outside the range; $threshold" --set attack=10 --set threshold=-20 --set threshold=0.5
refusedByHost '31 is outside the range; attack (Attack) takes a number from 0.02 to 30 (shown as "20 us" to "30.0 ms")' --set attack=31
refusedByHost '150 is outside the range; grLimit (GR Limit) takes a number from 0 to 100' --set grLimit=150

stereoMode='stereoMode (Stereo Mode) takes a choice'"'"'s text or index: 0 "Stereo", 1 "Summed S/C", 2 "Dual Mono", 3 "Mid-Side"'
refusedByHost "\"Surround\" is not one of its choices; $stereoMode" --set stereoMode=Surround
refusedByHost "\"4\" is not one of its choices; $stereoMode" --set stereoMode=4
refusedByHost "\"1.5\" is not one of its choices; $stereoMode" --set stereoMode=1.5
refusedByHost "\"-1\" is not one of its choices; $stereoMode" --set stereoMode=-1
# The window's captions are not the host's texts.
refusedByHost "\"SELECT\" is not one of its choices; lowThd (Low THD) takes a choice's text or index: 0 \"Off\", 1 \"Blanket\", 2 \"Selective\"" --set lowThd=SELECT

# A number that is no ratio is refused, an index of one (7, 0) too.
ratio='ratio (Ratio) takes one of the numbers 1.3, 1.5, 2, 3, 4, 6, 8, 10, -0.5, -1.5, -2.5'
for value in 5 7 0 12 1.4 8.5 -1 10:1 abc; do
    refusedByHost "\"$value\" is not one of its choices; $ratio" --set "ratio=$value"
done
refusedByHost '"2" is not one of its choices; bypass (Bypass) takes a choice'"'"'s text or index: 0 "Off", 1 "On"' --set bypass=2

refusedByHost 'the plug-in has no parameter with the ID "tresh"' --set tresh=-20
refusedByHost '--set threshold: expected ID=VALUE' --set threshold
refusedByHost '--set : expected ID=VALUE' --set

block='the block size is a whole number of samples from 1 to 65536'
for size in 0 -512 2.5 abc 65537; do
    refusedByHost "--block $size: $block" --block "$size"
done
refusedByHost "--block : $block" --block
rate='the sample rate is a whole number of hertz from 8000 to 768000'
for value in 7999 768001 5e9 1 0 -48000 44100.5 48k; do
    refusedByHost "--rate $value: $rate" --rate "$value"
done
refusedByHost "--rate : $rate" --rate

# littleEndian VALUE BYTES: VALUE as BYTES bytes, lowest first.
littleEndian() {
    local value="$1" count="$2"
    for ((; count > 0; count--)); do
        printf '%b' "\\x$(printf %02x $((value & 255)))"
        value=$((value >> 8))
    done
}

# wav FILE RATE: a short stereo 16-bit WAV file at RATE hertz, a square wave at -6 dBFS on the
# left and silence on the right, so that the stereo modes differ.
wav() {
    local frames=4000 rate="$2"
    {
        printf RIFF
        littleEndian $((36 + frames * 4)) 4
        printf 'WAVEfmt '
        littleEndian 16 4 # the format chunk's size
        littleEndian 1 2  # integer samples
        littleEndian 2 2  # channels
        littleEndian "$rate" 4
        littleEndian $((rate * 4)) 4 # bytes per second
        littleEndian 4 2             # bytes per frame
        littleEndian 16 2            # bits per sample
        printf data
        littleEndian $((frames * 4)) 4
        for ((i = 0; i < frames; i++)); do
            if (((i / 20) % 2)); then printf '\x00\x40\x00\x00'; else printf '\x00\xc0\x00\x00'; fi
        done
    } >"$1"
}
wav "$work/at-4000.wav" 4000
refusedByHost "$work/at-4000.wav is at 4000 Hz; $rate" --in "$work/at-4000.wav"

if [ -n "$editor" ]; then
    refused "$editor" "$work/refused.png" "-100 is outside the range; $threshold" --set threshold=-100
    refused "$editor" "$work/refused.png" "\"Surround\" is not one of its choices; $stereoMode" --set stereoMode=Surround
    refused "$editor" "$work/refused.png" "\"8.5\" is not one of its choices; $ratio" --set ratio=8.5
fi

# rendered NAME ARGUMENT...: the host renders into WORK/NAME.wav and exits 0.
rendered() {
    local name="$1"
    shift
    rm -f "$work/$name.wav"
    local said
    if said="$("$host" --out "$work/$name.wav" "$@" 2>&1)" && [ -s "$work/$name.wav" ]; then
        passed=$((passed + 1))
    else
        echo "FAIL: zolvan-host $* did not render: $said"
        failed=$((failed + 1))
    fi
}

# same EXPECTATION A B: the renders A and B are the same file (yes) or differ (no).
same() {
    if cmp -s "$work/$2.wav" "$work/$3.wav"; then result=yes; else result=no; fi
    if [ "$result" = "$1" ]; then
        passed=$((passed + 1))
    else
        echo "FAIL: renders $2 and $3 the same: $result, expected $1"
        failed=$((failed + 1))
    fi
}

# Every ratio as its text and as a decimal (the reader once took "8.0" for index 8, a ratio of
# -0.5); each ratio renders otherwise than the one before it, so none is lost.
previous=
for pair in 1.3:1.30 1.5:1.50 2:2.0 3:3.00 4:4.0 6:6.0 8:8.0 10:10.0 -0.5:-0.50 -1.5:-1.50 -2.5:-2.50; do
    text="${pair%%:*}" decimal="${pair#*:}"
    rendered "ratio$text" --set threshold=-30 --set "ratio=$text"
    rendered "ratio$decimal" --set threshold=-30 --set "ratio=$decimal"
    same yes "ratio$text" "ratio$decimal"
    [ -n "$previous" ] && same no "ratio$previous" "ratio$text"
    previous="$text"
done
wav "$work/left-only.wav" 48000
rendered midside-text --in "$work/left-only.wav" --set stereoMode=Mid-Side --set threshold=-30
rendered midside-index --in "$work/left-only.wav" --set stereoMode=3 --set threshold=-30
rendered midside-lower --in "$work/left-only.wav" --set stereoMode=mid-side --set threshold=-30
rendered stereo-text --in "$work/left-only.wav" --set stereoMode=Stereo --set threshold=-30
same yes midside-text midside-index
same yes midside-text midside-lower
same no midside-text stereo-text
rendered blanket-upper --set lowThd=BLANKET --set threshold=-30
rendered blanket-index --set lowThd=1 --set threshold=-30
rendered selective-text --set lowThd=Selective --set threshold=-30
same yes blanket-upper blanket-index
same no blanket-upper selective-text
# The rate's ends, and a file at the lowest.
rendered rate-lowest --rate 8000
rendered rate-highest --rate 768000
wav "$work/at-8000.wav" 8000
rendered file-at-8000 --in "$work/at-8000.wav"
# Both ends of a range are inside it.
rendered threshold-lowest --set threshold=-40 --set attack=0.02
rendered threshold-highest --set threshold=0 --set attack=30 --block 1
same no threshold-lowest threshold-highest

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
