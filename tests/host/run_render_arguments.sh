#!/usr/bin/env bash
# The render tool says no to what it cannot read: each bad argument list, or input file whose
# header claims more than the file holds or the tool can take, exits non-zero with a message
# naming what is wrong and what the parameter, option or tool takes, and writes nothing. Both
# tools write their output whole or not at all, and leave what they did not make as it was. A choice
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
aiff "$work/negative-frames.aiff" $((0xFFFFFFFF)) 16 4000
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

# ---- What the tools write, and what they read ---------------------------------------------------
# Each tool writes its output into a temporary file beside the target and renames it over the
# target only when whole: whatever fails, the old target and the input are as they were, and no
# temporary file is left. Anything but a regular file at --out is refused before any work. Names
# are UTF-8 and echoed as typed; WAV and AIFF are told by their content, not their names; a file
# with no sample frames is refused; and a render streams, so its memory does not grow with length.
safe="$work/safe"
rm -rf "$safe"
mkdir -p "$safe/dossier-é" "$safe/empty"
echo "kept" >"$safe/dossier-é/inside.txt"
mkfifo "$safe/fifo"
ln -s empty "$safe/link-to-folder"
ln -s missing.wav "$safe/dangling"
wav "$safe/in.wav" 48000
cp "$safe/in.wav" "$safe/voix-été.wav"
printf 'not audio\n' >"$safe/texte-é.txt"
{
    printf 'fLaC\x00\x00\x00\x22'
    head -c 4000 /dev/zero
} >"$safe/like.flac"
cp "$work/left-only.wav" "$safe/old.wav"

# snapshot DIR: each name under DIR with its type, permission bits and link target, and each
# regular file's content.
snapshot() {
    (cd "$1" && find . -printf '%p %y %m %l\n' | sort && find . -type f -exec sha256sum {} + | sort)
}

# untouched TOOL MESSAGE ARGUMENT...: TOOL ARGUMENT... exits with status 1 (not an abort), says
# MESSAGE, and leaves everything in $safe as it was: nothing written, replaced or removed there,
# no temporary file left.
untouched() {
    local tool="$1" expected="$2"
    shift 2
    local before said status after
    before="$(snapshot "$safe")"
    said="$("$tool" "$@" 2>&1 >/dev/null)"
    status=$?
    after="$(snapshot "$safe")"
    if [ "$status" -eq 1 ] && [[ "$said" == *"$expected"* ]] && [ "$after" = "$before" ]; then
        passed=$((passed + 1))
    else
        echo "FAIL: $(basename "$tool") $* -> status $status, said: $said"
        echo "      expected status 1 saying: $expected"
        [ "$after" = "$before" ] || diff <(echo "$before") <(echo "$after") | sed 's/^/      /'
        failed=$((failed + 1))
    fi
}

# limitedHost ARGUMENT...: boundedHost with files limited to $fileLimit kilobytes, a write past
# that failing with "File too large" rather than ending the process.
limitedHost() (
    ulimit -f "$fileLimit"
    trap '' XFSZ
    boundedHost "$@"
)

regular='--out takes a regular file, which it creates or replaces'
untouched boundedHost "$safe/dossier-é is a folder; $regular" --in "$safe/in.wav" --out "$safe/dossier-é"
untouched boundedHost "$safe/empty is a folder; $regular" --in "$safe/in.wav" --out "$safe/empty"
untouched boundedHost "$safe/fifo is a FIFO; $regular" --in "$safe/in.wav" --out "$safe/fifo"
untouched boundedHost "$safe/link-to-folder is a folder; $regular" --out "$safe/link-to-folder"
untouched boundedHost "$safe/dangling is a symbolic link that leads to no file" --out "$safe/dangling"
# A failed write: the file is its own input, and the output (32-bit, twice its size) passes the limit.
cp "$safe/in.wav" "$safe/own-output.wav"
fileLimit=16
untouched limitedHost "cannot write $safe/own-output.wav: File too large" --in "$safe/own-output.wav" --out "$safe/own-output.wav"
# Where a small file system can be mounted (as root), a full one.
full="$work/full"
mkdir -p "$full"
if mount -t tmpfs -o size=40k zolvan-full "$full" 2>/dev/null; then
    trap 'umount "$full"' EXIT
    cp "$safe/in.wav" "$full/in.wav"
    cp -a "$full" "$work/full-before"
    said="$("$host" --in "$full/in.wav" --out "$full/in.wav" 2>&1 >/dev/null)"
    status=$?
    if [ "$status" -eq 1 ] && [[ "$said" == *"cannot write $full/in.wav: No space left on device"* ]] && diff -r "$work/full-before" "$full" >/dev/null; then
        passed=$((passed + 1))
    else
        echo "FAIL: zolvan-host on a full file system -> status $status, said: $said"
        diff -r "$work/full-before" "$full" | sed 's/^/      /'
        failed=$((failed + 1))
    fi
    umount "$full"
    trap - EXIT
    rm -rf "$work/full-before"
else
    echo "skipped: the full file system (no tmpfs can be mounted here; it needs root)"
fi

# A name that is not UTF-8 (Latin-1 bytes) cannot be told from another, and is refused as such.
refusedByHost "argument 4 is not UTF-8 text; the tool reads its arguments, file names included, as UTF-8" --in "$safe/voix-$(printf '\xe9t\xe9').wav"
if [ -n "$editor" ]; then
    refused "$editor" "$work/refused.png" "argument 4 is not UTF-8 text" --bundle "$(printf '\xe9')"
fi

# Read by content: a file that is neither WAV nor AIFF is refused, naming the formats read.
formats='as audio; the tool reads WAV and AIFF files'
untouched boundedHost "cannot read $safe/texte-é.txt $formats" --in "$safe/texte-é.txt" --out "$safe/out.wav"
untouched boundedHost "cannot read $safe/like.flac $formats" --in "$safe/like.flac" --out "$safe/out.wav"

# chunk ID BYTES: a chunk's header, its length little-endian.
chunk() {
    printf '%s' "$1"
    littleEndian "$2" 4
}
# fmtBody: a format chunk's 16 bytes for 16-bit stereo at 48 kHz.
fmtBody() {
    littleEndian 1 2
    littleEndian 2 2
    littleEndian 48000 4
    littleEndian 192000 4
    littleEndian 4 2
    littleEndian 16 2
}
# A file whose samples the reader cannot find holds none for the tool: no data chunk; a format
# chunk that claims 4 GB, so that the walk past it leaves the file; a chunk of odd length without
# the pad byte after it, so that the walk lands inside the next chunk; an AIFF file of no frames.
# Each holds 1 MB of samples after its chunks.
megabyte=$((1024 * 1024))
{
    chunk RIFF $((4 + 24 + 8 + megabyte))
    printf WAVE
    chunk 'fmt ' 16
    fmtBody
    chunk JUNK "$megabyte"
    head -c "$megabyte" /dev/zero
} >"$safe/no-data.wav"
{
    chunk RIFF $((4 + 24 + 8 + megabyte))
    printf WAVE
    chunk 'fmt ' $((0xFFFFFFF0))
    fmtBody
    chunk data "$megabyte"
    head -c "$megabyte" /dev/zero
} >"$safe/fmt-claims-4gb.wav"
{
    chunk RIFF $((4 + 24 + 11 + 8 + megabyte))
    printf WAVE
    chunk 'fmt ' 16
    fmtBody
    chunk JUNK 3
    printf abc
    chunk data "$megabyte"
    head -c "$megabyte" /dev/zero
} >"$safe/odd-unpadded.wav"
aiff "$safe/no-frames.aiff" 0 16 4008
aiff "$safe/no-sound-data.aiff" 1000 16
# Frames that COMM claims and the file could hold, but no sound data chunk to hold them: the reader
# once read them from wherever its uninitialised start pointed, the header among them.
{
    printf FORM
    bigEndian $((4 + 26 + 8 + megabyte)) 4
    printf 'AIFFCOMM'
    bigEndian 18 4
    bigEndian 2 2
    bigEndian $((megabyte / 4)) 4
    bigEndian 16 2
    printf '\x40\x0e\xbb\x80\x00\x00\x00\x00\x00\x00'
    printf APPL
    bigEndian "$megabyte" 4
    head -c "$megabyte" /dev/zero | tr '\0' '\177'
} >"$safe/no-sound-data-1mb.aiff"
for name in no-data.wav fmt-claims-4gb.wav odd-unpadded.wav no-frames.aiff no-sound-data.aiff no-sound-data-1mb.aiff; do
    untouched boundedHost "$safe/$name holds no sample frames" --in "$safe/$name" --out "$safe/out.wav"
done

# Running out of memory ends the tool with a message, never an abort. For each label of a crafted
# cue list the framework's reader once copied the rest of the file, about 1 GB for this file of
# 128 KB: in an address space of 256 MB the tool says it ran out of memory and leaves nothing, or,
# with a reader that holds no more than the file, renders the file.
labels=16384
printf 'labl\xff\xff\xff\xff' >"$work/labels"
for ((copies = 1; copies < labels; copies *= 2)); do
    cat "$work/labels" "$work/labels" >"$work/labels-twice"
    mv "$work/labels-twice" "$work/labels"
done
{
    chunk RIFF $((4 + 24 + 8 + 4000 + 8 + 4 + labels * 8))
    printf WAVE
    chunk 'fmt ' 16
    fmtBody
    chunk data 4000
    head -c 4000 /dev/zero
    chunk LIST $((4 + labels * 8))
    printf adtl
    cat "$work/labels"
} >"$safe/labels.wav"
rm -f "$work/labels"
memoryCappedHost() (
    ulimit -v $((256 * 1024))
    exec timeout 20 "$host" "$@"
)
said="$(memoryCappedHost --in "$safe/labels.wav" --out "$safe/labels-out.wav" 2>&1 >/dev/null)"
status=$?
if { { [ "$status" -eq 1 ] && [[ "$said" == *"out of memory; nothing was written"* ]] && [ ! -e "$safe/labels-out.wav" ]; } ||
    { [ "$status" -eq 0 ] && [ -s "$safe/labels-out.wav" ]; }; } && [ -z "$(find "$safe" -name '.*' -type f)" ]; then
    passed=$((passed + 1))
else
    echo "FAIL: zolvan-host --in $safe/labels.wav in 256 MB -> status $status, said: $said"
    failed=$((failed + 1))
fi
rm -f "$safe/labels-out.wav"

# Whatever the address space, a run ends with status 0 and the whole render, or status 1 saying it
# ran out of memory and leaving nothing; never a signal. At 768 kHz in blocks of 65536 the plug-in
# asks for its largest buffers, and a cap from 40 to 224 MB stops the run at each step in turn:
# loading the plug-in, its threads, its preparation, the render. The tool once aborted with 134
# here: the framework freed a buffer twice when an allocation in the plug-in's preparation
# failed, and a thread that could not take its first memory ended the process.
# cappedRun KILOBYTES OUT TOOL ARGUMENT...: TOOL in an address space of KILOBYTES. Sets status and said.
cappedRun() {
    local kilobytes="$1" out="$2" tool="$3"
    shift 3
    rm -f "$out"
    said="$( (
        ulimit -v "$kilobytes"
        exec timeout 60 "$tool" --out "$out" "$@"
    ) 2>&1 >/dev/null)"
    status=$?
}
# wholeOrNothing NAME OUT WHOLE...: a capped run's status 0 with OUT whole (the command WHOLE...
# OUT succeeds), or status 1 saying it ran out of memory with no OUT and no temporary file beside it.
wholeOrNothing() {
    local name="$1" out="$2"
    shift 2
    if { [ "$status" -eq 0 ] && "$@" "$out"; } ||
        { [ "$status" -eq 1 ] && [[ "$said" == *"out of memory; nothing was written"* ]] && [ ! -e "$out" ]; } &&
        [ -z "$(find "$(dirname "$out")" -name ".$(basename "$out").*")" ]; then
        passed=$((passed + 1))
    else
        echo "FAIL: $name -> status $status, $([ -e "$out" ] && echo "wrote $(stat -c %s "$out") bytes" || echo "no file"), said: $said"
        failed=$((failed + 1))
    fi
}
fastest=(--rate 768000 --block 65536)
"$host" --out "$work/uncapped.wav" "${fastest[@]}" >/dev/null 2>&1
for ((megabytes = 40; megabytes <= 224; megabytes += 4)); do
    cappedRun $((megabytes * 1024)) "$work/capped.wav" "$host" "${fastest[@]}"
    wholeOrNothing "zolvan-host ${fastest[*]} in $megabytes MB" "$work/capped.wav" cmp -s "$work/uncapped.wav"
done
rm -f "$work/capped.wav" "$work/uncapped.wav"

# The render streams: a file of 1.5 billion frames (a hole that takes no disk) renders in an
# address space of 2 GB, where holding it would take 24 GB, until the output passes its limit.
sparseWav "$work/long.wav" 1500000000
fileLimit=1024
untouched limitedHost "cannot write $safe/old.wav: File too large" --in "$work/long.wav" --out "$safe/old.wav"
rm -f "$work/long.wav"

if [ -n "$editor" ]; then
    # Its --out is checked before a window is opened.
    untouched editorWithoutDisplay "$safe/dossier-é is a folder; $regular" --out "$safe/dossier-é"
    untouched editorWithoutDisplay "$safe/fifo is a FIFO; $regular" --out "$safe/fifo"
    if command -v xvfb-run >/dev/null; then
        cp "$work/left-only.wav" "$safe/old.png"
        # A screen that holds the stereo window.
        screen='-screen 0 1600x1200x24'
        editorOnDisplay() { xvfb-run -a -s "$screen" "$editor" --feed 0 "$@"; }
        limitedEditorOnDisplay() { xvfb-run -a -s "$screen" bash -c 'ulimit -f 1 && trap "" XFSZ && exec "$0" --feed 0 "$@"' "$editor" "$@"; }
        untouched limitedEditorOnDisplay "cannot write $safe/old.png: File too large" --out "$safe/old.png"
        # Out of memory, the editor too: the cap is the tool's, not the display server's.
        wholePng() { [ "$(head -c 4 "$1" | tail -c 3)" = PNG ] && [ "$(tail -c 8 "$1" | head -c 4)" = IEND ]; }
        for megabytes in 100 150 200; do
            rm -f "$work/capped.png"
            said="$(xvfb-run -a -s "$screen" bash -c 'ulimit -v "$0" && exec timeout 60 "$1" --feed 0 --out "$2"' \
                $((megabytes * 1024)) "$editor" "$work/capped.png" 2>&1 >/dev/null)"
            status=$?
            wholeOrNothing "zolvan-editor in $megabytes MB" "$work/capped.png" wholePng
        done
        rm -f "$safe/écran-é.png"
        said="$(editorOnDisplay --out "$safe/écran-é.png" 2>&1)"
        if [[ "$said" == *"wrote:   $safe/écran-é.png"* ]] && [ "$(head -c 4 "$safe/écran-é.png" | tail -c 3)" = PNG ]; then
            passed=$((passed + 1))
        else
            echo "FAIL: zolvan-editor --out $safe/écran-é.png did not write it: $said"
            failed=$((failed + 1))
        fi
    else
        echo "skipped: the editor's screenshots (no xvfb-run)"
    fi
fi

# renders OUT MESSAGE ARGUMENT...: the host renders into OUT, exits 0 and says MESSAGE.
renders() {
    local out="$1" expected="$2"
    shift 2
    local said
    if said="$("$host" --out "$out" "$@" 2>&1)" && [ -s "$out" ] && [[ "$said" == *"$expected"* ]]; then
        passed=$((passed + 1))
    else
        echo "FAIL: zolvan-host --out $out $* did not render saying \"$expected\": $said"
        failed=$((failed + 1))
    fi
}

rendered in --in "$safe/in.wav"
# Names with accents, in each path the tool takes.
bundle="$(sed -n 's/^plug-in: *Zolvan (\(.*\))$/\1/p' <<<"$("$host" --out "$work/bundle.wav")")"
mkdir -p "$work/greffons-é"
ln -sfn "$bundle" "$work/greffons-é/Zolvan.vst3"
renders "$safe/sortie-é.wav" "wrote:          $safe/sortie-é.wav" --in "$safe/voix-été.wav" --bundle "$work/greffons-é/Zolvan.vst3"
# The file is its own output: it is replaced by its render.
cp "$safe/in.wav" "$safe/in-place.wav"
renders "$safe/in-place.wav" "wrote:          $safe/in-place.wav" --in "$safe/in-place.wav"
cmp -s "$safe/in-place.wav" "$work/in.wav" && passed=$((passed + 1)) || {
    echo "FAIL: the file rendered in place is not the render of its old content"
    failed=$((failed + 1))
}
# A replaced file keeps its permission bits; a link keeps leading to the file, which is replaced.
cp "$safe/old.wav" "$safe/private.wav"
chmod 640 "$safe/private.wav"
ln -s private.wav "$safe/link.wav"
renders "$safe/link.wav" "wrote:          $safe/link.wav" --in "$safe/in.wav"
if [ -L "$safe/link.wav" ] && [ "$(stat -c %a "$safe/private.wav")" = 640 ] && cmp -s "$safe/private.wav" "$work/in.wav"; then
    passed=$((passed + 1))
else
    echo "FAIL: through a link: $(ls -l "$safe/link.wav" "$safe/private.wav")"
    failed=$((failed + 1))
fi
# An AIFF file named .wav is read as AIFF.
aiff "$safe/aiff-named.wav" 1000 16 4008
renders "$safe/from-aiff.wav" "wrote:" --in "$safe/aiff-named.wav"

# Memory does not grow with the length: the largest resident sizes of a render of 10 s and of
# 200 s of 8-bit mono silence (holes in the file) differ by less than 16 MB; holding the longer
# in two channels of floats would take 77 MB, and the tool once held two copies of it.
peakResidentKb() {
    /usr/bin/python3 - "$@" <<'PY'
import resource, subprocess, sys
subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)
PY
}
sparseWav "$work/short.wav" 480000
sparseWav "$work/long.wav" 9600000
short="$(peakResidentKb "$host" --in "$work/short.wav" --out "$work/short-out.wav")"
long="$(peakResidentKb "$host" --in "$work/long.wav" --out "$work/long-out.wav")"
if [ -n "$short" ] && [ -n "$long" ] && [ $((long - short)) -lt $((16 * 1024)) ]; then
    passed=$((passed + 1))
else
    echo "FAIL: memory grows with length: ${short:-?} kB resident for 10 s, ${long:-?} kB for 200 s"
    failed=$((failed + 1))
fi
rm -f "$work/short.wav" "$work/long.wav" "$work/short-out.wav" "$work/long-out.wav"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
