#!/usr/bin/env bash
# The render tool says no to what it cannot read: each bad argument list exits non-zero with a
# message naming what is wrong and what the parameter or option takes, and writes nothing. A
# choice given by its text renders what its index renders.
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
refusedByHost '31 is outside the range; attack (Attack) takes a number from 0.02 to 30 (shown as "20 us" to "30.0 ms")' --set attack=31
refusedByHost '150 is outside the range; grLimit (GR Limit) takes a number from 0 to 100' --set grLimit=150

stereoMode='stereoMode (Stereo Mode) takes a choice'"'"'s text or index: 0 "Stereo", 1 "Summed S/C", 2 "Dual Mono", 3 "Mid-Side"'
refusedByHost "\"Surround\" is not one of its choices; $stereoMode" --set stereoMode=Surround
refusedByHost "\"mid-side\" is not one of its choices; $stereoMode" --set stereoMode=mid-side
refusedByHost "\"4\" is not one of its choices; $stereoMode" --set stereoMode=4
refusedByHost "\"1.5\" is not one of its choices; $stereoMode" --set stereoMode=1.5
refusedByHost "\"-1\" is not one of its choices; $stereoMode" --set stereoMode=-1
refusedByHost '"12" is not one of its choices; ratio (Ratio) takes a choice'"'"'s text or index: 0 "1.3", 1 "1.5",' --set ratio=12
refusedByHost '"2" is not one of its choices; bypass (Bypass) takes a choice'"'"'s text or index: 0 "Off", 1 "On"' --set bypass=2

refusedByHost 'the plug-in has no parameter with the ID "tresh"' --set tresh=-20
refusedByHost '--set threshold: expected ID=VALUE' --set threshold
refusedByHost '--set : expected ID=VALUE' --set

block='the block size is a whole number of samples from 1 to 65536'
for size in 0 -512 2.5 abc 65537; do
    refusedByHost "--block $size: $block" --block "$size"
done
refusedByHost "--block : $block" --block
refusedByHost '--rate 48k: the sample rate is a number of hertz above 0' --rate 48k
refusedByHost '--rate 0: the sample rate is a number of hertz above 0' --rate 0

if [ -n "$editor" ]; then
    refused "$editor" "$work/refused.png" "-100 is outside the range; $threshold" --set threshold=-100
    refused "$editor" "$work/refused.png" "\"Surround\" is not one of its choices; $stereoMode" --set stereoMode=Surround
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

rendered ratio-text --set threshold=-30 --set ratio=10
rendered ratio-index --set threshold=-30 --set ratio=7
rendered ratio-first --set threshold=-30 --set ratio=0
same yes ratio-text ratio-index
same no ratio-text ratio-first
rendered midside-text --set stereoMode=Mid-Side --set threshold=-30
rendered midside-index --set stereoMode=3 --set threshold=-30
same yes midside-text midside-index
# Both ends of a range are inside it.
rendered threshold-lowest --set threshold=-40 --set attack=0.02
rendered threshold-highest --set threshold=0 --set attack=30 --block 1
same no threshold-lowest threshold-highest

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
