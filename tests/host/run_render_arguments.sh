#!/usr/bin/env bash
# The render tool says no to what it cannot read: each bad argument list, or input file whose
# header claims more than the file holds or the tool can take, exits non-zero with a message
# naming what is wrong and what the parameter, option or tool takes, and writes nothing. A choice
# given by its text, in any case, renders what its index renders; a ratio is a number, read by
# value and never as an index, so each ratio written as a decimal renders what its text renders.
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
for value in 5 7 0 12 1.4 8.5 -1 10:1 abc +-1.5; do
    refusedByHost "\"$value\" is not one of its choices; $ratio" --set "ratio=$value"
done
refusedByHost '"2" is not one of its choices; bypass (Bypass) takes a choice'"'"'s text or index: 0 "Off", 1 "On"' --set bypass=2

refusedByHost 'the plug-in has no parameter with the ID "tresh"; --set takes an ID as processor/Parameters.cpp spells it, in the same case (threshold, stereoMode, thresholdB)' --set tresh=-20
# One sign at most: "+-1.5" was once read as -1.5. No hexadecimal, no infinity, no unit after
# the number, and no number a double cannot hold: 1e400 is too large, 1e-400 too small, and
# 1e-310 would be held with fewer digits than were typed. The forms it takes are rendered below.
for value in +-20 -+20 ++20 --20 0x8 inf 1e400 1e-400 1e-310 '-20 0'; do
    refusedByHost "\"$value\" is not a number; $threshold" --set "threshold=$value"
done
refusedByHost '"250us" is not a number; attack (Attack) takes a number from 0.02 to 30' --set attack=250us
refusedByHost '"0.5s" is not a number; release (Release) takes a number from 20 to 1500' --set release=0.5s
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

# wavHeader RATE CHANNELS BITS DATA_BYTES RIFF_BYTES: the header of a WAV file of integer samples
# whose data chunk declares DATA_BYTES and whose whole declares RIFF_BYTES after its first eight.
wavHeader() {
    local rate="$1" channels="$2" bits="$3"
    printf RIFF
    littleEndian "$5" 4
    printf 'WAVEfmt '
    littleEndian 16 4 # the format chunk's size
    littleEndian 1 2  # integer samples
    littleEndian "$channels" 2
    littleEndian "$rate" 4
    littleEndian $((rate * channels * bits / 8)) 4 # bytes per second
    littleEndian $((channels * bits / 8)) 2        # bytes per frame
    littleEndian "$bits" 2
    printf data
    littleEndian "$4" 4
}

# wav FILE RATE: a short stereo 16-bit WAV file at RATE hertz, a square wave at -6 dBFS on the
# left and silence on the right, so that the stereo modes differ.
wav() {
    local frames=4000
    {
        wavHeader "$2" 2 16 $((frames * 4)) $((36 + frames * 4))
        for ((i = 0; i < frames; i++)); do
            if (((i / 20) % 2)); then printf '\x00\x40\x00\x00'; else printf '\x00\xc0\x00\x00'; fi
        done
    } >"$1"
}
wav "$work/at-4000.wav" 4000
refusedByHost "$work/at-4000.wav is at 4000 Hz; $rate" --in "$work/at-4000.wav"

# claimingWav FILE RATE CHANNELS BITS DATA_BYTES HELD: a WAV file whose data chunk declares
# DATA_BYTES and holds HELD bytes of silence.
claimingWav() {
    {
        wavHeader "$2" "$3" "$4" "$5" $((36 + $6))
        head -c "$6" /dev/zero
    } >"$1"
}

# bigEndian VALUE BYTES: VALUE as BYTES bytes, highest first.
bigEndian() {
    local value="$1" count="$2"
    for ((count--; count >= 0; count--)); do
        printf '%b' "\\x$(printf %02x $(((value >> (8 * count)) & 255)))"
    done
}

# aiff FILE FRAMES BITS [DATA_BYTES]: a stereo AIFF file at 48 kHz whose header declares FRAMES
# sample frames of BITS-bit samples and whose sound data chunk declares DATA_BYTES and holds 4000
# bytes of silence; without DATA_BYTES it has no sound data chunk.
aiff() {
    local held=4000
    {
        printf FORM
        bigEndian $((4 + 26 + ($# > 3 ? 16 + held : 0))) 4
        printf 'AIFFCOMM'
        bigEndian 18 4
        bigEndian 2 2 # channels
        bigEndian "$2" 4
        bigEndian "$3" 2
        printf '\x40\x0e\xbb\x80\x00\x00\x00\x00\x00\x00' # 48000 as an 80-bit float
        if [ $# -gt 3 ]; then
            printf SSND
            bigEndian "$4" 4
            bigEndian 0 8 # the offset and block size
            head -c "$held" /dev/zero
        fi
    } >"$1"
}

# A header is only a claim. Each of these files is a few hundred bytes or kilobytes; the tool
# once believed its header and held gigabytes of silence for it before it judged the rate, and
# read a header's channels or sample size without a bound. Each is refused from its header,
# in an address space of 2 GB and within 20 s, so that a tool that believes it fails here
# rather than exhausting the machine.
boundedHost() (
    ulimit -v $((2 * 1024 * 1024))
    exec timeout 20 "$host" "$@"
)
holds='bytes hold; the tool reads the frames a file holds'
claimingWav "$work/claims-4gb.wav" 48000 2 16 $((0xFFFFFFF0)) 456
refused boundedHost "$work/refused.wav" "$work/claims-4gb.wav declares 1073741820 sample frames of 4 bytes, more than its 500 $holds" --in "$work/claims-4gb.wav"
claimingWav "$work/claims-4gb-at-7999.wav" 7999 2 16 $((0xFFFFFFF0)) 456
refused boundedHost "$work/refused.wav" "$work/claims-4gb-at-7999.wav is at 7999 Hz; $rate" --in "$work/claims-4gb-at-7999.wav"
aiff "$work/claims-2g-frames.aiff" $((0x7FFFFFFF)) 16 $((0xFFFFFFF0))
refused boundedHost "$work/refused.wav" "$work/claims-2g-frames.aiff declares 1073741820 sample frames of 4 bytes, more than its 4054 $holds" --in "$work/claims-2g-frames.aiff"
aiff "$work/no-sound-data.aiff" 1000 16
refused boundedHost "$work/refused.wav" "$work/no-sound-data.aiff declares 1000 sample frames of 4 bytes, more than its 38 $holds" --in "$work/no-sound-data.aiff"
aiff "$work/negative-frames.aiff" $((0xFFFFFFFF)) 16
refused boundedHost "$work/refused.wav" "$work/negative-frames.aiff declares -1 sample frames; the tool reads the frames a file holds" --in "$work/negative-frames.aiff"
# sparseWav FILE FRAMES: a mono 8-bit WAV file at 48 kHz that holds FRAMES sample frames, all of
# them a hole in the file that takes no disk.
sparseWav() {
    local riff=$((36 + $2))
    wavHeader 48000 1 8 "$2" $((riff > 0xFFFFFFFF ? 0xFFFFFFFF : riff)) >"$1"
    truncate -s $((44 + $2)) "$1"
}
sparseWav "$work/4g-frames.wav" $((0xFFFFFFF0))
refused boundedHost "$work/refused.wav" "$work/4g-frames.wav holds 4294967280 sample frames; the tool takes up to 2147483647" --in "$work/4g-frames.wav"
# As many frames as would take more memory than the machine has, where that is fewer than the most.
frames=$(($(awk '/^MemTotal:/ { print $2 }' /proc/meminfo) * 1024 / 16 + 1024 * 1024))
if [ "$frames" -le 2147483647 ]; then
    sparseWav "$work/beyond-memory.wav" "$frames"
    refused boundedHost "$work/refused.wav" "$work/beyond-memory.wav holds $frames sample frames, which the tool would hold in" --in "$work/beyond-memory.wav"
    rm -f "$work/beyond-memory.wav"
fi
rm -f "$work/4g-frames.wav"
channels='the tool reads 1 to 1024 channels of 8, 16, 24 or 32 bits'
aiff "$work/no-bits.aiff" 1000 0
refused boundedHost "$work/refused.wav" "$work/no-bits.aiff has 2 channels of 0-bit samples; $channels" --in "$work/no-bits.aiff"
claimingWav "$work/2000-channels.wav" 48000 2000 24 12000 12000
refused boundedHost "$work/refused.wav" "$work/2000-channels.wav has 2000 channels of 24-bit samples; $channels" --in "$work/2000-channels.wav"

# Metadata is only a claim too. Each file below is about 1 MB: the square wave of `wav`, then
# chunks of metadata whose lengths claim what the file does not hold. The framework's reader
# once allocated the 4 GB a chunk claimed and died in a 2 GB address space; took a sub-chunk's
# length of 0xFFFFFFFF, or one too short for its fields, as a step of 8 bytes and copied the rest
# of the file at each step; never left a list that claimed to run past the end of the file; and
# read 65535 cues from each chunk of 10 bytes that claimed so many. Each file renders as the
# square wave alone does, within 10 s in 2 GB. The table: the name; wav or aiff; the chunk's
# place, after the sample data or before it; its ID and claimed length ("held": the bytes it
# holds); then what it holds: LEAD, then PATTERN repeated to BYTES bytes (printf escapes). A row
# with no ID is whole chunks of PATTERN, each one crafted.

# repeated FILE PATTERN BYTES: FILE holds PATTERN (printf escapes) over and over, BYTES in all.
repeated() {
    printf '%b' "$2" >"$1.part"
    while [ "$(stat -c %s "$1.part")" -lt "$3" ]; do
        cat "$1.part" "$1.part" >"$1.twice" && mv "$1.twice" "$1.part"
    done
    head -c "$3" "$1.part" >"$1"
    rm -f "$1.part"
}

wav "$work/square.wav" 48000
squareBytes=$((4000 * 4))
tail -c +45 "$work/square.wav" | dd conv=swab status=none >"$work/square-big-endian.pcm"

# crafted FILE FORMAT PLACE ID CLAIM LEAD PATTERN BYTES: the square wave as FORMAT with one row's
# chunk, as the table above says.
crafted() {
    local file="$1" format="$2" place="$3" id="$4" claim="$5" lead="$6" pattern="$7" bytes="$8"
    local endian=littleEndian
    [ "$format" = aiff ] && endian=bigEndian
    repeated "$file.body" "$pattern" "$bytes"
    {
        printf '%b' "$lead"
        cat "$file.body"
    } >"$file.held"
    [ "$claim" = held ] && claim="$(stat -c %s "$file.held")"
    {
        if [ -n "$id" ]; then
            printf '%s' "$id"
            "$endian" "$claim" 4
        fi
        cat "$file.held"
    } >"$file.chunk"
    local extra
    extra="$(stat -c %s "$file.chunk")"
    {
        if [ "$format" = aiff ]; then
            printf FORM
            bigEndian $((4 + 26 + 16 + squareBytes + extra)) 4
            printf 'AIFFCOMM'
            bigEndian 18 4
            bigEndian 2 2 # channels
            bigEndian 4000 4
            bigEndian 16 2
            printf '\x40\x0e\xbb\x80\x00\x00\x00\x00\x00\x00' # 48000 as an 80-bit float
            printf SSND
            bigEndian $((8 + squareBytes)) 4
            bigEndian 0 8 # the offset and block size
            cat "$work/square-big-endian.pcm" "$file.chunk"
        else
            printf RIFF
            littleEndian $((36 + squareBytes + extra)) 4
            if [ "$place" = before ]; then
                head -c 36 "$work/square.wav" | tail -c +9
                cat "$file.chunk"
                tail -c +37 "$work/square.wav"
            else
                tail -c +9 "$work/square.wav"
                cat "$file.chunk"
            fi
        fi
    } >"$file"
    rm -f "$file.body" "$file.held" "$file.chunk"
}

# renderedInBounds NAME INPUT: the host renders INPUT into WORK/NAME.wav in 2 GB. Sets status,
# said, rendered (yes or no) and inTime (yes within 10 s) for the caller to judge, and outcome to
# say what happened.
renderedInBounds() {
    rm -f "$work/$1.wav"
    local started
    started="$(date +%s%N)"
    said="$(boundedHost --out "$work/$1.wav" --in "$2" 2>&1)"
    status=$?
    local took=$((($(date +%s%N) - started) / 1000000))
    rendered=no
    [ -s "$work/$1.wav" ] && rendered=yes
    inTime=yes
    [ "$took" -le 10000 ] || inTime=no
    outcome="status $status after $took ms, rendered $rendered; said: $said"
}

renderedInBounds square-alone "$work/square.wav"
crafted "$work/square.aiff" aiff after '' 0 '' '' 0
renderedInBounds square-alone-aiff "$work/square.aiff"
if [ "$status" -eq 0 ] && cmp -s "$work/square-alone.wav" "$work/square-alone-aiff.wav"; then
    passed=$((passed + 1))
else
    echo "FAIL: the square wave as AIFF does not render as the WAV file does: $outcome"
    failed=$((failed + 1))
fi
while IFS='|' read -r name format place id claim lead pattern bytes; do
    input="$work/crafted-$name.$format"
    crafted "$input" "$format" "$place" "$id" "$claim" "$lead" "$pattern" "$bytes"
    renderedInBounds "rendered-$name" "$input"
    # Before the sample data, a chunk that claims more than the file holds hides the data: the
    # file is rendered or refused as one that yields no frames, but the reader lives.
    if [ "$inTime" = no ]; then
        echo "FAIL: $name ($(stat -c %s "$input") bytes) took over 10 s: $outcome"
        failed=$((failed + 1))
    elif [ "$place" = after ] && [ "$status" -eq 0 ] && cmp -s "$work/square-alone.wav" "$work/rendered-$name.wav"; then
        passed=$((passed + 1))
    elif [ "$place" = before ] && { { [ "$status" -eq 0 ] && [ "$rendered" = yes ]; } ||
        { [ "$status" -eq 1 ] && [ "$rendered" = no ] && [[ "$said" == *"holds no sample frames"* ]]; }; }; then
        passed=$((passed + 1))
    else
        echo "FAIL: $name ($(stat -c %s "$input") bytes) -> $outcome$([ "$rendered" = yes ] && ! cmp -s "$work/square-alone.wav" "$work/rendered-$name.wav" && echo " (not the square wave's render)")"
        failed=$((failed + 1))
    fi
    rm -f "$input" "$work/rendered-$name.wav"
done <<'TABLE'
smpl-claims-4gb|wav|after|smpl|4294967280||\0|1048576
bext-claims-4gb|wav|after|bext|4294967280||\0|1048576
cue-claims-4gb|wav|after|cue |4294967280||\0|1048576
inst-claims-4gb|wav|after|inst|4294967280||\0|1048576
labl-lengths-wrap|wav|after|LIST|held|adtl|labl\xff\xff\xff\xff|1048576
note-too-short|wav|after|LIST|held|adtl|note\0\0\0\0|1048576
ltxt-too-short|wav|after|LIST|held|adtl|ltxt\x04\0\0\0\0\0\0\0|1048572
list-past-the-end|wav|after|LIST|4294967280|adtllabl\x08\0\0\0\x01\0\0\0cue\0|\0|1048576
smpl-claims-4gb-first|wav|before|smpl|4294967280||\0|1048576
labl-lengths-wrap-first|wav|before|LIST|held|adtl|labl\xff\xff\xff\xff|1048576
INST-claims-4gb|aiff|after|INST|4294967280||\0|1048576
MARK-65535-cues|aiff|after||||MARK\0\0\0\x02\xff\xff|1048570
COMT-65535-notes|aiff|after||||COMT\0\0\0\x02\xff\xff|1048570
cate-too-short|aiff|after||||cate\0\0\0\0|1048576
TABLE

if [ -n "$editor" ]; then
    refused "$editor" "$work/refused.png" "-100 is outside the range; $threshold" --set threshold=-100
    refused "$editor" "$work/refused.png" "\"Surround\" is not one of its choices; $stereoMode" --set stereoMode=Surround
    refused "$editor" "$work/refused.png" "\"8.5\" is not one of its choices; $ratio" --set ratio=8.5
    # Its own numbers are read as strictly, never as 0 or held at an end.
    while IFS='|' read -r option takes values; do
        for value in $values; do
            refused "$editor" "$work/refused.png" "$option $value: $option takes $takes" "$option" "$value"
        done
    done <<'TABLE'
--scale|a whole number of percent from 75 to 200|abc 74 201 100.5 +-100
--channels|a whole number of channels from 1 to 2|abc 0 3 1.5
--windows|a whole number of windows from 1 to 100|abc 0 101 1e3
--runs|a whole number of runs from 1 to 1000|abc 0 2.5 1001
--seconds|a number of seconds from 0.1 to 3600|abc 0 3601 inf
--feed|a number of seconds from 0 to 3600|abc -1 1e9
TABLE
    refused "$editor" "$work/refused.png" "--case steadily: --case takes steady or programme" --case steadily
    # Every mode opens a window: without a display the tool says so rather than crash in the
    # framework's window code.
    editorWithoutDisplay() { env -u DISPLAY "$editor" "$@"; }
    noDisplay='no display to open a window on (run under xvfb-run -a)'
    refused editorWithoutDisplay "$work/refused.png" "$noDisplay"
    refused editorWithoutDisplay "$work/refused.png" "$noDisplay" --windows 2
    refused editorWithoutDisplay "$work/refused.png" "$noDisplay" --bench --runs 1 --seconds 0.1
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
# The forms of a number the reader takes besides the plain one: a point with no digits after it
# or before it, an exponent, a plus sign, blanks around. Each renders what the plain number does.
rendered attack8 --set threshold=-30 --set attack=8
rendered attack0.5 --set threshold=-30 --set attack=0.5
same no attack8 attack0.5
form=0
for pair in 8:8. 8:8e0 8:+8 '8: 8 ' 0.5:.5 0.5:+.5e0; do
    plain="${pair%%:*}" written="${pair#*:}" form=$((form + 1))
    rendered "attack-form$form" --set threshold=-30 --set "attack=$written"
    same yes "attack$plain" "attack-form$form"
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
