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
# Rows that cannot run here (no root, no C compiler, no display) are skipped: each says why as it
# is skipped, and the last lines count them and repeat why, so that a run that skipped is seen.
skipped=()
skip() {
    echo "skipped: $1"
    skipped+=("$1")
}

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

refusedByHost "the plug-in has no parameter with the ID \"tresh\"; --set takes an ID as processor/Parameters.cpp (each channel's; set B's end in B) or processor/Parameters.h (the global ones) spells it, in the same case (threshold, thresholdB, stereoMode)" --set tresh=-20
# One sign at most: "+-1.5" was once read as -1.5. No hexadecimal, no infinity, no unit after
# the number, and no number beyond a double's range: 1e400 is too large, 1e-400 too small, and
# 1e-310 would be held with less than a double's precision. The forms it takes, digits past that
# precision among them, are rendered below.
for value in +-20 -+20 ++20 --20 0x8 inf 1e400 1e-400 1e-310 '-20 0'; do
    refusedByHost "\"$value\" is not a number; $threshold" --set "threshold=$value"
done
refusedByHost '"250us" is not a number; attack (Attack) takes a number from 0.02 to 30' --set attack=250us
refusedByHost '"0.5s" is not a number; release (Release) takes a number from 20 to 1500' --set release=0.5s
refusedByHost '--set threshold: expected ID=VALUE' --set threshold
refusedByHost '--set : expected ID=VALUE' --set
# An argument that is no option, or an option it does not know, is answered with the options it has.
hostTakes='zolvan-host takes --in FILE, --out FILE, --rate HZ, --block N, --set ID=VALUE and --bundle PATH'
refusedByHost "unknown argument --foo; $hostTakes" --foo
refusedByHost "unknown argument in.wav; $hostTakes" in.wav

block='the block size is a whole number of samples from 1 to 65536'
for size in 0 -512 2.5 abc 65537; do
    refusedByHost "--block $size: $block" --block "$size"
done
refusedByHost "--block : $block" --block
# A file option whose value is left out, or empty, would otherwise name the current folder.
refusedByHost '--in takes a file name' --in
refusedByHost '--in takes a file name' --in ''
refusedByHost '--bundle takes a file name' --bundle ''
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
# heldRendered NAME INPUT REFERENCE MESSAGE: a header that claims more frames than INPUT holds:
# the host (in 2 GB) renders the frames INPUT holds, as it renders REFERENCE (a file of those
# frames alone), exits 0, and says so on the standard error, in one line saying MESSAGE.
heldRendered() {
    local name="$1" input="$2" reference="$3" expected="$4" told status
    local out="$work/$name-held.wav" referenceOut="$work/$name-reference.wav"
    rm -f "$out" "$referenceOut"
    told="$(boundedHost --in "$input" --out "$out" 2>&1 >/dev/null)"
    status=$?
    boundedHost --in "$reference" --out "$referenceOut" >/dev/null 2>&1
    if [ "$status" -eq 0 ] && cmp -s "$out" "$referenceOut" && [[ "$told" == *"$expected"* ]] && [ "$(wc -l <<<"$told")" -eq 1 ]; then
        passed=$((passed + 1))
    else
        echo "FAIL: $name: $input -> status $status, $(cmp -s "$out" "$referenceOut" && echo "rendered as" || echo "not rendered as") $reference; said: $told"
        echo "      expected the frames it holds rendered, saying: $expected"
        failed=$((failed + 1))
    fi
    rm -f "$out" "$referenceOut"
}
beyond='claims more than the file holds (libsndfile: '
claimingWav "$work/claims-4gb.wav" 48000 2 16 $((0xFFFFFFF0)) 456
claimingWav "$work/holds-114-frames.wav" 48000 2 16 456 456
heldRendered claims-4gb "$work/claims-4gb.wav" "$work/holds-114-frames.wav" \
    "$work/claims-4gb.wav: its header ${beyond}data : 4294967280 (should be 456)); the 114 sample frames it holds are rendered"
claimingWav "$work/claims-4gb-at-7999.wav" 7999 2 16 $((0xFFFFFFF0)) 456
refused boundedHost "$work/refused.wav" "$work/claims-4gb-at-7999.wav is at 7999 Hz; $rate" --in "$work/claims-4gb-at-7999.wav"
claimingWav "$work/holds-1000-frames.wav" 48000 2 16 4000 4000
aiff "$work/claims-2g-frames.aiff" $((0x7FFFFFFF)) 16 $((0xFFFFFFF0))
heldRendered claims-2g-frames "$work/claims-2g-frames.aiff" "$work/holds-1000-frames.wav" \
    "$work/claims-2g-frames.aiff: its header ${beyond}SSND : 4294967280 (should be 4008); Frame count read from 'COMM' chunk (2147483647)"
# A count of 2^32-1 frames was once said to be -1.
aiff "$work/all-ones-frames.aiff" $((0xFFFFFFFF)) 16 4008
heldRendered all-ones-frames "$work/all-ones-frames.aiff" "$work/holds-1000-frames.wav" \
    "$work/all-ones-frames.aiff: its header ${beyond}Frame count read from 'COMM' chunk (4294967295) not equal to frame count calculated from length of 'SSND' chunk (1000).); the 1000 sample frames"
# A data chunk 10 frames short of what it declares, as a recorder that stopped leaves it.
wav "$work/square.wav" 48000
head -c $((44 + 3990 * 4)) "$work/square.wav" >"$work/square-cut.wav"
{
    wavHeader 48000 2 16 $((3990 * 4)) $((36 + 3990 * 4))
    tail -c +45 "$work/square-cut.wav"
} >"$work/square-3990.wav"
heldRendered ten-frames-short "$work/square-cut.wav" "$work/square-3990.wav" \
    "$work/square-cut.wav: its header ${beyond}data : 16000 (should be 15960)); the 3990 sample frames it holds are rendered"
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
# What libsndfile cannot read is refused with its reason.
sndfileSays="as audio (libsndfile: "
aiff "$work/no-bits.aiff" 1000 0
refused boundedHost "$work/refused.wav" "cannot read $work/no-bits.aiff $sndfileSays" --in "$work/no-bits.aiff"
claimingWav "$work/2000-channels.wav" 48000 2000 24 12000 12000
refused boundedHost "$work/refused.wav" "cannot read $work/2000-channels.wav ${sndfileSays}Too many channels specified)" --in "$work/2000-channels.wav"

# Metadata is only a claim too. Each file below is about 1 MB (the XML ones 106 kB): the square wave of `wav`, then
# chunks of metadata whose lengths claim what the file does not hold. The framework's reader
# once allocated the 4 GB a chunk claimed and died in a 2 GB address space; took a sub-chunk's
# length of 0xFFFFFFFF, or one too short for its fields, as a step of 8 bytes and copied the rest
# of the file at each step; never left a list that claimed to run past the end of the file; read
# 65535 cues from each chunk of 10 bytes that claimed so many; and overflowed its stack on 30 000
# nested elements of XML. Each file is read within 10 s in 2 GB. The table: the name; wav or aiff;
# the chunk's place, after the sample data or before it; its ID and claimed length ("held": the
# bytes it holds); then what it holds: LEAD, then PATTERN repeated to BYTES bytes (printf
# escapes); then what comes of it: "square", rendered as the square wave alone is, or refused
# with status 1, nothing written, and a message holding the text given. A row with no ID is
# whole chunks of PATTERN, each one crafted.

# repeated FILE PATTERN BYTES: FILE holds PATTERN (printf escapes) over and over, BYTES in all.
repeated() {
    printf '%b' "$2" >"$1.part"
    while [ "$(stat -c %s "$1.part")" -lt "$3" ]; do
        cat "$1.part" "$1.part" >"$1.twice" && mv "$1.twice" "$1.part"
    done
    head -c "$3" "$1.part" >"$1"
    rm -f "$1.part"
}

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
while IFS='|' read -r name format place id claim lead pattern bytes expected; do
    input="$work/crafted-$name.$format"
    crafted "$input" "$format" "$place" "$id" "$claim" "$lead" "$pattern" "$bytes"
    renderedInBounds "rendered-$name" "$input"
    if [ "$inTime" = no ]; then
        echo "FAIL: $name ($(stat -c %s "$input") bytes) took over 10 s: $outcome"
        failed=$((failed + 1))
    elif [ "$expected" = square ] && [ "$status" -eq 0 ] && cmp -s "$work/square-alone.wav" "$work/rendered-$name.wav"; then
        passed=$((passed + 1))
    elif [ "$expected" != square ] && [ "$status" -eq 1 ] && [ "$rendered" = no ] && [[ "$said" == *"$expected"* ]]; then
        passed=$((passed + 1))
    else
        echo "FAIL: $name ($(stat -c %s "$input") bytes) -> $outcome$([ "$rendered" = yes ] && ! cmp -s "$work/square-alone.wav" "$work/rendered-$name.wav" && echo " (not the square wave's render)")"
        echo "      expected: $expected"
        failed=$((failed + 1))
    fi
    rm -f "$input" "$work/rendered-$name.wav"
done <<'TABLE'
smpl-claims-4gb|wav|after|smpl|4294967280||\0|1048576|square
bext-claims-4gb|wav|after|bext|4294967280||\0|1048576|square
cue-claims-4gb|wav|after|cue |4294967280||\0|1048576|square
inst-claims-4gb|wav|after|inst|4294967280||\0|1048576|square
labl-lengths-wrap|wav|after|LIST|held|adtl|labl\xff\xff\xff\xff|1048576|square
note-too-short|wav|after|LIST|held|adtl|note\0\0\0\0|1048576|square
ltxt-too-short|wav|after|LIST|held|adtl|ltxt\x04\0\0\0\0\0\0\0|1048572|square
list-past-the-end|wav|after|LIST|4294967280|adtllabl\x08\0\0\0\x01\0\0\0cue\0|\0|1048576|square
iXML-30000-nested|wav|after|iXML|held||<a>|90000|square
axml-30000-nested|wav|after|axml|held||<a>|90000|square
smpl-claims-4gb-first|wav|before|smpl|4294967280||\0|1048576|(libsndfile: Error in WAV file. No 'data' chunk marker)
labl-lengths-wrap-first|wav|before|LIST|held|adtl|labl\xff\xff\xff\xff|1048576|square
INST-claims-4gb|aiff|after|INST|4294967280||\0|1048576|square
MARK-65535-cues|aiff|after||||MARK\0\0\0\x02\xff\xff|1048570|square
COMT-65535-notes|aiff|after||||COMT\0\0\0\x02\xff\xff|1048570|square
cate-too-short|aiff|after||||cate\0\0\0\0|1048576|square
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
    refused "$editor" "$work/refused.png" "--bundle takes a file name" --bundle
    refused "$editor" "$work/refused.png" "unknown argument --foo; zolvan-editor takes --bundle PATH, --out FILE.png, --scale PERCENT, --channels 1|2, --set ID=VALUE, --feed SECONDS, --steady, --bench, --seconds N, --runs N, --case steady|programme and --windows N" --foo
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
# or before it, an exponent, a plus sign, blanks around, and digits past a double's precision
# (rounded off). Each renders what the plain number does.
rendered attack8 --set threshold=-30 --set attack=8
rendered attack0.5 --set threshold=-30 --set attack=0.5
same no attack8 attack0.5
form=0
for pair in 8:8. 8:8e0 8:+8 '8: 8 ' 0.5:.5 0.5:+.5e0 8:8.00000000000000000001; do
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

# ---- What a DAW would play ----------------------------------------------------------------------
# The output lines up with the input frame for frame and has its length: the plug-in's latency is
# taken off, and the tail it holds back is played out. The settings are in place from the first
# frame: nothing glides or fades from the defaults. The tool once wrote its output late by the
# latency (968 frames ahead 20 ms), lost the input's last frames, and started every render with
# the defaults' glide: all dry compressed for 40 ms, an early impulse looked behind at half level.

# impulseWav FILE FRAMES INDEX...: a stereo 16-bit WAV file at 48 kHz of FRAMES frames of silence
# but for an impulse of 0.5 on both channels at each INDEX (in rising order).
impulseWav() {
    local file="$1" frames="$2" at=0
    shift 2
    {
        wavHeader 48000 2 16 $((frames * 4)) $((36 + frames * 4))
        for index in "$@"; do
            head -c $(((index - at) * 4)) /dev/zero
            printf '\x00\x40\x00\x40'
            at=$((index + 1))
        done
        head -c $(((frames - at) * 4)) /dev/zero
    } >"$file"
}

# wavCheck CHECK ARGUMENT...: prints what is wrong with a render, nothing when it is right.
#   impulses OUT FRAMES INDEX...: OUT has FRAMES frames, and the loudest sample within 1000
#     frames of each INDEX, on each channel, is at INDEX.
#   input OUT IN TOLERANCE: OUT has IN's frames, each within TOLERANCE of IN's.
#   alike OUT A B TOLERANCE: OUT's 64 frames either side of A are within TOLERANCE of B's.
wavCheck() {
    /usr/bin/python3 - "$@" <<'PY'
import struct, sys

def channels(path):
    # The standard library's wave module reads no float samples: the chunks are walked here.
    data = open(path, "rb").read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        sys.exit(path + " is not a WAV file")
    pos, count, bits, samples = 12, 0, 0, b""
    while pos + 8 <= len(data):
        chunk, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if chunk == b"fmt ":
            count, bits = struct.unpack("<H", body[2:4])[0], struct.unpack("<H", body[14:16])[0]
        elif chunk == b"data":
            samples = body
        pos += 8 + size + (size & 1)
    kind, scale = {16: ("h", 32768.0), 32: ("f", 1.0)}[bits]
    values = struct.unpack("<%d%s" % (len(samples) // (bits // 8), kind), samples)
    return [[v / scale for v in values[c::count]] for c in range(count)]

check, out = sys.argv[1], channels(sys.argv[2])
frames = len(out[0])
if check == "impulses":
    if frames != int(sys.argv[3]):
        sys.exit("%d frames, not %s" % (frames, sys.argv[3]))
    for index in map(int, sys.argv[4:]):
        for c, samples in enumerate(out):
            near = range(max(0, index - 1000), min(frames, index + 1001))
            loudest = max(near, key=lambda i: abs(samples[i]))
            if loudest != index:
                sys.exit("the impulse at %d is loudest at %d on channel %d (%.3f there, %.3f at %d)"
                         % (index, loudest, c, samples[loudest], samples[index], index))
elif check == "input":
    given, tolerance = channels(sys.argv[3]), float(sys.argv[4])
    if frames != len(given[0]):
        sys.exit("%d frames, not the input's %d" % (frames, len(given[0])))
    for c in range(len(out)):
        worst = max(range(frames), key=lambda i: abs(out[c][i] - given[c][i]))
        if abs(out[c][worst] - given[c][worst]) > tolerance:
            sys.exit("channel %d frame %d is %.6f where the input is %.6f"
                     % (c, worst, out[c][worst], given[c][worst]))
elif check == "alike":
    a, b, tolerance = int(sys.argv[3]), int(sys.argv[4]), float(sys.argv[5])
    for c in range(len(out)):
        for k in range(-64, 65):
            if abs(out[c][a + k] - out[c][b + k]) > tolerance:
                sys.exit("channel %d: %.6f at frame %d but %.6f at frame %d"
                         % (c, out[c][a + k], a + k, out[c][b + k], b + k))
PY
}

# judged WHAT CHECK ARGUMENT...: the render passes wavCheck's CHECK.
judged() {
    local what="$1" problem
    shift
    problem="$(wavCheck "$@" 2>&1)"
    if [ -z "$problem" ]; then
        passed=$((passed + 1))
    else
        echo "FAIL: $what: $problem"
        failed=$((failed + 1))
    fi
}

# Impulses at the start, the middle and 5 frames before the end, with no latency but the
# oversampler's and with the longest look-ahead.
impulseWav "$work/impulses.wav" 24000 0 12000 23995
for look in Off 'Ahead 20 ms'; do
    rendered "impulses-${look// /-}" --in "$work/impulses.wav" --set "lookMode=$look"
    judged "impulses with lookMode $look" impulses "$work/impulses-${look// /-}.wav" 24000 0 12000 23995
done
# 4000 frames are 7 blocks and a part; ahead 20 ms the impulse comes out of the plug-in in the
# part block of the silence after the end, and a render one frame off moves it.
impulseWav "$work/one-impulse.wav" 4000 3700
rendered 4000-frames --in "$work/one-impulse.wav" --set "lookMode=Ahead 20 ms"
judged "a 4000-frame file ahead 20 ms" impulses "$work/4000-frames.wav" 4000 3700
# All dry is the input from the first frame: the dry path is exact.
rendered all-dry --in "$work/square.wav" --set mix=0
judged "mix=0" input "$work/all-dry.wav" "$work/square.wav" 0
# Looked behind, an impulse at the start plays as one a second later.
impulseWav "$work/two-impulses.wav" 96000 100 48100
rendered behind --in "$work/two-impulses.wav" --set "lookMode=Behind 10 ms"
judged "lookMode Behind 10 ms" alike "$work/behind.wav" 100 48100 1e-4
# A mono file plays on both channels: it renders as a stereo file with its samples on both channels does.
{
    wavHeader 48000 1 16 8000 $((36 + 8000))
    for ((i = 0; i < 4000; i++)); do if (((i / 20) % 2)); then printf '\x00\x40'; else printf '\x00\xc0'; fi; done
} >"$work/mono-square-in.wav"
{
    wavHeader 48000 2 16 16000 $((36 + 16000))
    for ((i = 0; i < 4000; i++)); do if (((i / 20) % 2)); then printf '\x00\x40\x00\x40'; else printf '\x00\xc0\x00\xc0'; fi; done
} >"$work/both-square-in.wav"
rendered mono-square --in "$work/mono-square-in.wav"
rendered both-square --in "$work/both-square-in.wav"
same yes mono-square both-square
rm -f "$work"/mono-square*.wav "$work"/both-square*.wav
# What runs past the input's end is silence: a file of 72000 frames (the render's chunks are 65536)
# renders ahead 20 ms as its first frames do in a render of it followed by 4800 frames of silence.
# The second chunk once played on through the first one's samples where the input had ended.
for ((i = 0; i < 18; i++)); do tail -c +45 "$work/square.wav"; done >"$work/square-18.pcm"
{
    wavHeader 48000 2 16 $((18 * squareBytes)) $((36 + 18 * squareBytes))
    cat "$work/square-18.pcm"
} >"$work/two-chunks-in.wav"
{
    wavHeader 48000 2 16 $((18 * squareBytes + 4800 * 4)) $((36 + 18 * squareBytes + 4800 * 4))
    cat "$work/square-18.pcm"
    head -c $((4800 * 4)) /dev/zero
} >"$work/two-chunks-then-silence-in.wav"
rendered two-chunks --in "$work/two-chunks-in.wav" --set "lookMode=Ahead 20 ms" --set threshold=-30
rendered two-chunks-then-silence --in "$work/two-chunks-then-silence-in.wav" --set "lookMode=Ahead 20 ms" --set threshold=-30
# dataAt FILE: the offset of the first sample of a WAV file the tool wrote.
dataAt() { echo $(($(grep -obUa -m 1 data "$1" | head -n 1 | cut -d : -f 1) + 8)); }
if cmp -s -n $((18 * 4000 * 8)) -i "$(dataAt "$work/two-chunks.wav"):$(dataAt "$work/two-chunks-then-silence.wav")" \
    "$work/two-chunks.wav" "$work/two-chunks-then-silence.wav" &&
    [ $(($(stat -c %s "$work/two-chunks.wav") - $(dataAt "$work/two-chunks.wav"))) -eq $((18 * 4000 * 8)) ]; then
    passed=$((passed + 1))
else
    echo "FAIL: a file of two chunks ahead 20 ms does not render as its first frames followed by silence do"
    failed=$((failed + 1))
fi
rm -f "$work/square-18.pcm" "$work"/two-chunks*.wav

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

# limitedHost ARGUMENT...: boundedHost with files limited to $fileLimit kilobytes. The signal a
# write past that sends is the tool's to ignore, so that the write fails with "File too large"
# rather than ending the process: the helper leaves it at its default.
limitedHost() (
    ulimit -f "$fileLimit"
    boundedHost "$@"
)

regular='--out takes a regular file, which it creates or replaces'
untouched boundedHost "$safe/dossier-é is a folder; $regular" --in "$safe/in.wav" --out "$safe/dossier-é"
untouched boundedHost "$safe/empty is a folder; $regular" --in "$safe/in.wav" --out "$safe/empty"
untouched boundedHost "$safe/fifo is a FIFO; $regular" --in "$safe/in.wav" --out "$safe/fifo"
untouched boundedHost "$safe/link-to-folder is a folder; $regular" --out "$safe/link-to-folder"
untouched boundedHost "$safe/dangling is a symbolic link that leads to no file" --out "$safe/dangling"
# A device of the test's own (the numbers of /dev/null, which is never risked), where it can be made.
if mknod "$safe/device" c 1 3 2>/dev/null; then
    untouched boundedHost "$safe/device is a device; $regular" --in "$safe/in.wav" --out "$safe/device"
    rm -f "$safe/device"
else
    skip "a device at --out (mknod needs root)"
fi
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
    skip "the full file system (no tmpfs can be mounted here; it needs root)"
fi

# A disk that fails only when the file is flushed, or only when it is closed: each is a failed
# write. A shim preloaded into the tool fails fsync or close (ZOLVAN_FAIL) of the hidden files
# directly in $safe (a file with no name shows as "#INODE (deleted)"), and nothing else.
shim="$work/failing-calls.so"
if cc -shared -fPIC -o "$shim" -x c - -ldl 2>"$work/shim-errors.txt" <<'C'; then
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int failing (const char *call, int fd)
{
    const char *which = getenv ("ZOLVAN_FAIL"), *folder = getenv ("ZOLVAN_FAIL_FOLDER");
    if (which == NULL || folder == NULL || strcmp (which, call) != 0)
        return 0;
    char link[64], path[4096];
    snprintf (link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink (link, path, sizeof path - 1);
    if (length <= 0)
        return 0;
    path[length] = 0;
    const size_t folderLength = strlen (folder);
    return strncmp (path, folder, folderLength) == 0 && path[folderLength] == '/'
        && (path[folderLength + 1] == '.' || path[folderLength + 1] == '#') && strchr (path + folderLength + 1, '/') == NULL;
}

int fsync (int fd)
{
    static int (*real) (int);
    if (real == NULL)
        real = (int (*) (int)) dlsym (RTLD_NEXT, "fsync");
    if (failing ("fsync", fd))
    {
        errno = EIO;
        return -1;
    }
    return real (fd);
}

int close (int fd)
{
    static int (*real) (int);
    if (real == NULL)
        real = (int (*) (int)) dlsym (RTLD_NEXT, "close");
    const int fails = failing ("close", fd);
    const int result = real (fd);
    if (fails)
    {
        errno = EIO;
        return -1;
    }
    return result;
}
C
    # failingHost CALL ARGUMENT...: the host, with CALL failing on its temporary file.
    failingHost() {
        local call="$1"
        shift
        env LD_PRELOAD="$shim" ZOLVAN_FAIL="$call" ZOLVAN_FAIL_FOLDER="$safe" "$host" "$@"
    }
    for call in fsync close; do
        untouched failingHost "cannot write $safe/old.wav: Input/output error" "$call" --in "$safe/in.wav" --out "$safe/old.wav"
    done
else
    skip "a failing fsync and close (no C compiler to build the shim: $(head -c 200 "$work/shim-errors.txt"))"
fi

# In a folder with the sticky bit, as /tmp has, only a file's owner, the folder's, or a process
# holding CAP_FOWNER (root's) may replace the file: anyone else is refused before the render, not
# at the rename after it, and the file is as it was. Root replaces it even where both are nobody's,
# so root's own right and not the folder's owner lets it; root without CAP_FOWNER is refused there,
# and nobody replaces root's file in nobody's own folder. Run as root, which changes user, from a
# copy of the tool and its bundle in a folder under /tmp that nobody can reach (the build may sit
# under a home of mode 0700).
asNobody=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
withoutFowner=(setpriv --inh-caps=-fowner --bounding-set=-fowner --)
stickyRoot="$(mktemp -d /tmp/zolvan-sticky.XXXXXX)"
sticky="$stickyRoot/sticky"
mkdir -p "$sticky"
chmod 755 "$stickyRoot"
chmod 1777 "$sticky"
cp "$safe/old.wav" "$sticky/theirs.wav"
cp "$host" "$stickyRoot/zolvan-host"
cp -RL "$(sed -n 's/^plug-in: *Zolvan (\(.*\))$/\1/p' <<<"$("$host" --out "$stickyRoot/probe.wav" 2>/dev/null)")" "$stickyRoot/Zolvan.vst3"
rm -f "$stickyRoot/probe.wav"
stickyHost=("$stickyRoot/zolvan-host" --bundle "$stickyRoot/Zolvan.vst3")
# stickyRefused WHAT OWNER COMMAND...: the tool run through COMMAND over theirs.wav, OWNER's, is
# refused before the render, and the file is as it was, with no temporary file beside it.
stickyRefused() {
    local what="$1" owner="$2"
    shift 2
    cp "$sticky/theirs.wav" "$stickyRoot/before.wav"
    said="$("$@" "${stickyHost[@]}" --out "$sticky/theirs.wav" 2>&1)"
    status=$?
    if [ "$status" -eq 1 ] && [[ "$said" == "zolvan-host: cannot replace $sticky/theirs.wav: it belongs to $owner, and in this folder (its sticky bit is set"* ]] &&
        cmp -s "$sticky/theirs.wav" "$stickyRoot/before.wav" && [ -z "$(find "$sticky" -name '.*' -type f)" ]; then
        passed=$((passed + 1))
    else
        echo "FAIL: zolvan-host $what -> status $status, said: $said"
        failed=$((failed + 1))
    fi
}
if [ "$(id -u)" -ne 0 ]; then
    skip "another user's file in a sticky folder (the test runs as $(id -un) and cannot change user)"
elif ! "${asNobody[@]}" test -x "$stickyRoot/zolvan-host"; then
    skip "another user's file in a sticky folder (nobody cannot run the tool's copy in $stickyRoot)"
else
    stickyRefused "as nobody over root's file in a sticky folder" root "${asNobody[@]}"
    chown 65534 "$sticky" "$sticky/theirs.wav"
    if [ $((16#$("${withoutFowner[@]}" sed -n 's/^CapEff:[[:space:]]*//p' /proc/self/status) & 8)) -eq 0 ]; then
        stickyRefused "as root without CAP_FOWNER over nobody's file in nobody's sticky folder" nobody "${withoutFowner[@]}"
    else
        echo "FAIL: ${withoutFowner[*]} leaves the tool CAP_FOWNER"
        failed=$((failed + 1))
    fi
    if said="$("${stickyHost[@]}" --in "$safe/in.wav" --out "$sticky/theirs.wav" 2>&1)" && [ "$(stat -c %u "$sticky/theirs.wav")" = 0 ]; then
        passed=$((passed + 1))
    else
        echo "FAIL: zolvan-host as root over nobody's file in nobody's sticky folder did not replace it: $said"
        failed=$((failed + 1))
    fi
    if said="$("${asNobody[@]}" "${stickyHost[@]}" --out "$sticky/theirs.wav" 2>&1)" && [ "$(stat -c %u "$sticky/theirs.wav")" = 65534 ]; then
        passed=$((passed + 1))
    else
        echo "FAIL: zolvan-host as nobody over root's file in nobody's own sticky folder did not replace it: $said"
        failed=$((failed + 1))
    fi
fi
# The same refusal through a link whose target's path is not UTF-8 (an overlong form, 80 times):
# the message names that path with U+FFFD for each bad byte (it was once built past the end of
# its buffer).
overlongs80="$(for ((i = 0; i < 80; i++)); do printf '\xe0\x80\x81'; done)"
replaced240="$(for ((i = 0; i < 240; i++)); do printf '\xef\xbf\xbd'; done)"
if [ "$(id -u)" -eq 0 ] && "${asNobody[@]}" test -x "$stickyRoot/zolvan-host"; then
    badSticky="$stickyRoot/sticky-$overlongs80"
    mkdir -p "$badSticky"
    chmod 1777 "$badSticky"
    cp "$safe/old.wav" "$badSticky/theirs.wav"
    ln -sfn "$badSticky/theirs.wav" "$stickyRoot/to-theirs.wav"
    said="$("${asNobody[@]}" "${stickyHost[@]}" --out "$stickyRoot/to-theirs.wav" 2>&1)"
    status=$?
    shown="$(realpath "$stickyRoot")/sticky-$replaced240/theirs.wav"
    if [ "$status" -eq 1 ] && [[ "$said" == "zolvan-host: cannot replace $shown: it belongs to root, and in this folder"* ]] && cmp -s "$badSticky/theirs.wav" "$safe/old.wav"; then
        passed=$((passed + 1))
    else
        echo "FAIL: zolvan-host as nobody through a link to root's file in a sticky folder whose name is not UTF-8 -> status $status, said: $said"
        failed=$((failed + 1))
    fi
    rm -rf "$badSticky" "$stickyRoot/to-theirs.wav"
else
    skip "the sticky refusal through a link whose target is not UTF-8 (needs root, and nobody able to run the tool's copy)"
fi
rm -rf "$stickyRoot"
# In a user namespace (unshare -r, a container) the capability that stands for a file's owner
# counts only for a file whose owner the namespace maps: root there cannot replace a file of an
# unmapped user in a sticky folder of an unmapped user, and is refused before the render, not at
# the rename after it. The test makes that file as root (uid 65533), and unshare maps only root.
unmapped="$work/unmapped"
rm -rf "$unmapped"
mkdir -p "$unmapped"
cp "$safe/old.wav" "$unmapped/theirs.wav"
if [ "$(id -u)" -eq 0 ] && chown 65533:65533 "$unmapped" "$unmapped/theirs.wav" && chmod 1777 "$unmapped" &&
    unshare -r true 2>"$work/unshare-errors.txt"; then
    said="$(unshare -r "$host" --in "$safe/in.wav" --out "$unmapped/theirs.wav" 2>&1)"
    status=$?
    if [ "$status" -eq 1 ] && [[ "$said" == "zolvan-host: cannot replace $unmapped/theirs.wav: it belongs to a user this user namespace does not map, and in this folder (its sticky bit is set"* ]] &&
        cmp -s "$unmapped/theirs.wav" "$safe/old.wav" && [ "$(ls -A "$unmapped")" = theirs.wav ]; then
        passed=$((passed + 1))
    else
        echo "FAIL: zolvan-host in a user namespace over an unmapped user's file in a sticky folder -> status $status, said: $said"
        failed=$((failed + 1))
    fi
else
    skip "an unmapped user's file in a sticky folder, from a user namespace (needs root and unshare -r: $(id -un), $(head -c 200 "$work/unshare-errors.txt" 2>/dev/null))"
fi
rm -rf "$unmapped" "$work/unshare-errors.txt"

# A name that is not UTF-8 (Latin-1 bytes) cannot be told from another, and is refused as such.
refusedByHost "argument 4 is not UTF-8 text; the tool reads its arguments, file names included, as UTF-8" --in "$safe/voix-$(printf '\xe9t\xe9').wav"
# Nor are the byte sequences that decode to a character only in a careless reader: an overlong
# '/', a surrogate, a number past U+10FFFF.
for bytes in '\xc0\xaf' '\xed\xa0\x80' '\xf4\x90\x80\x80'; do
    refusedByHost "argument 4 is not UTF-8 text" --in "$safe/voix-$(printf "$bytes").wav"
done
if [ -n "$editor" ]; then
    refused "$editor" "$work/refused.png" "argument 4 is not UTF-8 text" --bundle "$(printf '\xe9')"
fi

# Read by content: a file that libsndfile cannot read is refused with its reason.
untouched boundedHost "cannot read $safe/texte-é.txt ${sndfileSays}Format not recognised)" --in "$safe/texte-é.txt" --out "$safe/out.wav"
untouched boundedHost "cannot read $safe/like.flac ${sndfileSays}File contains data in an unimplemented format)" --in "$safe/like.flac" --out "$safe/out.wav"
# Only a regular file is read: a folder is named as one, and a FIFO is refused without waiting for a
# writer (a tool that waited would be stopped by the timeout, with status 124).
untouched boundedHost "cannot read $safe/empty: it is a folder" --in "$safe/empty" --out "$safe/out.wav"
untouched boundedHost "cannot read $safe/fifo: it is not a regular file" --in "$safe/fifo" --out "$safe/out.wav"
# A bundle whose module the system's loader cannot load is refused with the loader's own reason.
mkdir -p "$work/not-elf.vst3/Contents/x86_64-linux"
repeated "$work/not-elf.vst3/Contents/x86_64-linux/not-elf.so" 'not a shared library\n' 4096
untouched boundedHost "no VST3 plug-in found in $work/not-elf.vst3 ($work/not-elf.vst3/Contents/x86_64-linux/not-elf.so: invalid ELF header)" \
    --bundle "$work/not-elf.vst3" --out "$safe/out.wav"
rm -rf "$work/not-elf.vst3"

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
# Files whose samples cannot be found, each with 1 MB of samples after its chunks: no data chunk;
# a format chunk that claims 4 GB, so that the walk past it leaves the file; a chunk of odd length
# without the pad byte after it, so that the walk lands inside the next chunk.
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
# Each is refused with libsndfile's reason, as are AIFF files without a sound data chunk; a data
# chunk of no bytes is refused by the tool. An AIFF file whose COMM claims no frames renders the
# frames its SSND holds, as libsndfile reads it.
claimingWav "$safe/empty-data.wav" 48000 2 16 0 0
while IFS='|' read -r name expected; do
    untouched boundedHost "$expected" --in "$safe/$name" --out "$safe/out.wav"
done <<TABLE
no-data.wav|cannot read $safe/no-data.wav ${sndfileSays}Error in WAV file. No 'data' chunk marker)
fmt-claims-4gb.wav|cannot read $safe/fmt-claims-4gb.wav ${sndfileSays}Error in WAV/W64/RF64 file. Short 'fmt ' chunk)
odd-unpadded.wav|cannot read $safe/odd-unpadded.wav ${sndfileSays}Error in WAV file. No 'data' chunk marker)
no-sound-data.aiff|cannot read $safe/no-sound-data.aiff ${sndfileSays}
no-sound-data-1mb.aiff|cannot read $safe/no-sound-data-1mb.aiff ${sndfileSays}
empty-data.wav|$safe/empty-data.wav holds no sample frames; the tool renders a file of one frame or more
TABLE
renderedInBounds no-frames-rendered "$safe/no-frames.aiff"
if [ "$status" -eq 0 ] && [ "$rendered" = yes ]; then
    passed=$((passed + 1))
else
    echo "FAIL: an AIFF file whose COMM claims no frames: $outcome"
    failed=$((failed + 1))
fi
rm -f "$work/no-frames-rendered.wav"

# ---- Files the framework's readers crashed on or misread, and formats they did not read ---------
# squareRendered NAME INPUT WHAT: the host renders INPUT, which WHAT names, into WORK/NAME.wav in
# 2 GB, as it renders the square wave alone.
squareRendered() {
    renderedInBounds "$1" "$2"
    if [ "$status" -eq 0 ] && cmp -s "$work/square-alone.wav" "$work/$1.wav"; then
        passed=$((passed + 1))
    else
        echo "FAIL: $3 does not render as the square wave: $outcome"
        failed=$((failed + 1))
    fi
}
# A format chunk of more than 64 bits, a rate of 0xFFFFFFFF and 0x80000000 bytes a second: the
# framework's reader divided INT_MIN by -1 (SIGFPE).
{
    chunk RIFF $((4 + 24 + 8 + 4000))
    printf WAVE
    chunk 'fmt ' 16
    littleEndian 1 2
    littleEndian 2 2
    littleEndian $((0xFFFFFFFF)) 4
    littleEndian $((0x80000000)) 4
    littleEndian 18 2
    littleEndian 72 2
    chunk data 4000
    head -c 4000 /dev/zero
} >"$work/72-bits.wav"
refused boundedHost "$work/refused.wav" "cannot read $work/72-bits.wav ${sndfileSays}" --in "$work/72-bits.wav"
# The float format tag on 16-bit samples: the framework's reader took their bits for floats (a
# square at -6 dBFS came in at +6). Refused, or read as what it is, never as bit patterns.
{
    chunk RIFF $((4 + 24 + 8 + squareBytes))
    printf WAVE
    chunk 'fmt ' 16
    littleEndian 3 2
    littleEndian 2 2
    littleEndian 48000 4
    littleEndian 192000 4
    littleEndian 4 2
    littleEndian 16 2
    chunk data "$squareBytes"
    tail -c +45 "$work/square.wav"
} >"$work/float-16-bit.wav"
refused boundedHost "$work/refused.wav" "cannot read $work/float-16-bit.wav ${sndfileSays}" --in "$work/float-16-bit.wav"
# The same in AIFC: fl32 with a sample size of 16 bits. libsndfile would read 32-bit floats.
{
    printf FORM
    bigEndian $((4 + 12 + 32 + 16 + squareBytes)) 4
    printf AIFCFVER
    bigEndian 4 4
    bigEndian $((0xA2805140)) 4
    printf COMM
    bigEndian 24 4
    bigEndian 2 2
    bigEndian 4000 4
    bigEndian 16 2
    printf '\x40\x0e\xbb\x80\x00\x00\x00\x00\x00\x00fl32\x00\x00'
    printf SSND
    bigEndian $((8 + squareBytes)) 4
    bigEndian 0 8
    cat "$work/square-big-endian.pcm"
} >"$work/fl32-16-bit.aifc"
refused boundedHost "$work/refused.wav" "cannot read $work/fl32-16-bit.aifc as audio: its header's sample size is not its encoding's (libsndfile: Sample Size : 16 (should be 32))" --in "$work/fl32-16-bit.aifc"
# SSND before COMM, which claims 2 frames more than SSND holds: the framework's reader played the
# header of COMM as those frames. The frames are those SSND holds.
{
    printf FORM
    bigEndian $((4 + 16 + squareBytes + 26)) 4
    printf AIFFSSND
    bigEndian $((8 + squareBytes)) 4
    bigEndian 0 8
    cat "$work/square-big-endian.pcm"
    printf COMM
    bigEndian 18 4
    bigEndian 2 2
    bigEndian 4002 4
    bigEndian 16 2
    printf '\x40\x0e\xbb\x80\x00\x00\x00\x00\x00\x00'
} >"$work/ssnd-first.aiff"
squareRendered ssnd-first "$work/ssnd-first.aiff" "an AIFF file with SSND before COMM"
# A 1.5 GB bext chunk (a hole in the file) after the samples: the framework's reader asked for
# 1.5 GB and read through the null pointer it got in an address space of 1 GB.
bextBytes=$((1536 * 1024 * 1024))
{
    printf RIFF
    littleEndian $((36 + squareBytes + 8 + bextBytes)) 4
    tail -c +9 "$work/square.wav"
    printf bext
    littleEndian "$bextBytes" 4
} >"$work/bext-1.5gb.wav"
truncate -s $((44 + squareBytes + 8 + bextBytes)) "$work/bext-1.5gb.wav"
rm -f "$work/bext-1.5gb-out.wav"
said="$(ulimit -v $((1024 * 1024)) && timeout 20 "$host" --in "$work/bext-1.5gb.wav" --out "$work/bext-1.5gb-out.wav" 2>&1)"
status=$?
if [ "$status" -eq 0 ] && cmp -s "$work/square-alone.wav" "$work/bext-1.5gb-out.wav"; then
    passed=$((passed + 1))
else
    echo "FAIL: a WAV file with a 1.5 GB bext chunk in 1 GB -> status $status, said: $said"
    failed=$((failed + 1))
fi
rm -f "$work/bext-1.5gb.wav" "$work/bext-1.5gb-out.wav"
# FLAC, which the framework's readers were never asked for: the square wave losslessly.
sndfile-convert "$work/square.wav" "$work/square.flac"
squareRendered square-flac "$work/square.flac" "the square wave as FLAC"
# A compressed file is rendered whole or not at all: its decoders pass over what they cannot
# decode, and the tool once rendered a FLAC file with a flipped bit as silence or as its first
# half, an Ogg file as its first chained stream, and the padding of an ADPCM file's last block,
# each with status 0. Two seconds of two tones in each codec render every frame, trailing tags
# and all, and every block of an ADPCM file whose fact chunk is no trim of its last block;
# damaged, cut or failing to read while it is counted or rendered, the file is refused with where
# decoding stopped, nothing written. A PCM file cut short renders the frames it holds
# and says so where libsndfile's reader tells (NIST's does not; a cut CAF file it refuses).
decoded="$work/decoded"
rm -rf "$decoded"
mkdir -p "$decoded/out"
/usr/bin/python3 - "$decoded" <<'PY'
import math, random, struct, sys, wave
def tones(name, channels, frames):
    with wave.open(sys.argv[1] + "/" + name, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(2)
        w.setframerate(48000)
        w.writeframes(b"".join(struct.pack("<" + "h" * channels, *(int(8000 * math.sin(i * f)) for f in (0.05, 0.031)[:channels])) for i in range(frames)))
tones("tones.wav", 2, 96000)
tones("mono-3000.wav", 1, 3000)
# Noise, whose FLAC file (about 380 kB) its decoder reads in several pieces.
with wave.open(sys.argv[1] + "/noise.wav", "wb") as w:
    w.setnchannels(2)
    w.setsampwidth(2)
    w.setframerate(48000)
    w.writeframes(random.Random(1).randbytes(96000 * 4))
PY
# flipped IN OUT PERCENT: IN with one bit flipped PERCENT % of the way in.
flipped() {
    cp "$1" "$2"
    local at=$(($(stat -c %s "$1") * $3 / 100))
    printf '%b' "\\x$(printf %02x $(($(od -An -tu1 -j "$at" -N1 "$1") ^ 16)))" | dd of="$2" bs=1 seek="$at" conv=notrunc status=none
}
for codec in flac ogg opus mp3; do sndfile-convert "$decoded/tones.wav" "$decoded/tones.$codec"; done
sndfile-convert "$decoded/noise.wav" "$decoded/noise.flac"
# The FLAC file with a padding block of 8 kB after its other metadata blocks.
/usr/bin/python3 - "$decoded/tones.flac" "$decoded/padded.flac" <<'PY'
import sys
d = open(sys.argv[1], "rb").read()
at = 4
while not d[at] & 0x80:
    at += 4 + int.from_bytes(d[at + 1:at + 4], "big")
end = at + 4 + int.from_bytes(d[at + 1:at + 4], "big")
open(sys.argv[2], "wb").write(d[:at] + bytes([d[at] & 0x7f]) + d[at + 1:end] + b"\x81" + (8192).to_bytes(3, "big") + bytes(8192) + d[end:])
PY
{
    cat "$decoded/tones.mp3"
    printf 'TAG%-30s%-30s%-30s%-4s%-30s\xff' title artist album 2026 comment
} >"$decoded/id3v1.mp3"
# An APE tag of three items, 1280 bytes with its footer, which libmpg123 warns of on its own.
apeTagEdge() {
    printf APETAGEX
    littleEndian 2000 4
    littleEndian $((3 * (8 + 8 + 400) + 32)) 4
    littleEndian 3 4
    littleEndian "$1" 4
    littleEndian 0 8
}
{
    cat "$decoded/tones.mp3"
    apeTagEdge $((0xA0000000))
    for key in Title00 Artist0 Comment; do
        littleEndian 400 4
        littleEndian 0 4
        printf '%s\0%0400d' "$key" 0
    done
    apeTagEdge $((0x80000000))
} >"$decoded/ape.mp3"
flipped "$decoded/tones.flac" "$decoded/flipped-37.flac" 37
flipped "$decoded/tones.flac" "$decoded/flipped-50.flac" 50
flipped "$decoded/tones.ogg" "$decoded/flipped.ogg" 60
head -c $(($(stat -c %s "$decoded/tones.flac") * 55 / 100)) "$decoded/tones.flac" >"$decoded/cut.flac"
cat "$decoded/tones.ogg" "$decoded/tones.ogg" "$decoded/tones.ogg" >"$decoded/chained.ogg"
# STREAMINFO's total of frames (bytes 22 to 25, below 2^32) patched to 4096 more than it holds.
cp "$decoded/tones.flac" "$decoded/declares-more.flac"
bigEndian $((96000 + 4096)) 4 | dd of="$decoded/declares-more.flac" bs=1 seek=22 conv=notrunc status=none
# And its MD5 signature of the samples (bytes 26 to 41) with its first byte changed.
cp "$decoded/tones.flac" "$decoded/other-md5.flac"
printf '%b' "\\x$(printf %02x $(($(od -An -tu1 -j 26 -N1 "$decoded/tones.flac") ^ 255)))" | dd of="$decoded/other-md5.flac" bs=1 seek=26 conv=notrunc status=none
sndfile-convert -ms-adpcm "$decoded/mono-3000.wav" "$decoded/fact-3000.wav"
# libsndfile's own stereo IMA ADPCM, whose fact chunk gives half the frames of its 48 blocks.
sndfile-convert -ima-adpcm "$decoded/tones.wav" "$decoded/ima-stereo.wav"
# A shim preloaded into the tool fails, with EIO, the read of the file ZOLVAN_FAIL_READ that
# passes its middle for the Nth time (ZOLVAN_FAIL_CROSSING): 1 while the frames are counted, 2
# while they are rendered.
readShim="$work/failing-read.so"
cc -shared -fPIC -o "$readShim" -x c - -ldl 2>"$work/shim-errors.txt" <<'C' || readShim=
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

ssize_t read (int fd, void *data, size_t size)
{
    static ssize_t (*real) (int, void *, size_t);
    static int crossings;
    if (real == NULL)
        real = (ssize_t (*) (int, void *, size_t)) dlsym (RTLD_NEXT, "read");
    const char *path = getenv ("ZOLVAN_FAIL_READ"), *crossing = getenv ("ZOLVAN_FAIL_CROSSING");
    char link[64], name[4096];
    snprintf (link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = path != NULL && crossing != NULL ? readlink (link, name, sizeof name - 1) : -1;
    struct stat status;
    if (length > 0 && (name[length] = 0, strcmp (name, path) == 0) && fstat (fd, &status) == 0)
    {
        const off_t at = lseek (fd, 0, SEEK_CUR), middle = status.st_size / 2;
        if (at <= middle && at + (off_t) size > middle && ++crossings == atoi (crossing))
        {
            errno = EIO;
            return -1;
        }
    }
    return real (fd, data, size);
}
C
# decodedCase NAME FILE FRAMES|MESSAGE [CROSSING]: the host renders FILE's FRAMES sample frames,
# and any line on its standard error is its decoder's, said as the tool's; or, failing FILE's read
# at CROSSING if given, it exits with status 1, writes nothing and says MESSAGE in one line.
decodedCase() {
    local name="$1" input="$2" expected="$3" crossing="${4:-}" said status frames
    rm -rf "$decoded/out" && mkdir "$decoded/out"
    if [ -n "$crossing" ] && [ -z "$readShim" ]; then
        skip "$name (no C compiler to build the shim: $(head -c 200 "$work/shim-errors.txt"))"
        return
    fi
    said="$(env ${crossing:+LD_PRELOAD="$readShim" ZOLVAN_FAIL_READ="$input" ZOLVAN_FAIL_CROSSING="$crossing"} \
        "$host" --in "$input" --out "$decoded/out/$name.wav" 2>&1 >/dev/null)"
    status=$?
    frames="$(sndfile-info "$decoded/out/$name.wav" 2>/dev/null | sed -n 's/^Frames *: //p')"
    if [[ "$expected" =~ ^[0-9]+$ ]] && [ "$status" -eq 0 ] && [ "$frames" = "$expected" ] &&
        { [ -z "$said" ] || ! grep -qv "^zolvan-host: $input: its decoder says: " <<<"$said"; }; then
        passed=$((passed + 1))
    elif ! [[ "$expected" =~ ^[0-9]+$ ]] && [ "$status" -eq 1 ] && [ -z "$(ls -A "$decoded/out")" ] &&
        [[ "$said" == "zolvan-host: $expected"* ]] && [ "$(wc -l <<<"$said")" -eq 1 ]; then
        passed=$((passed + 1))
    else
        echo "FAIL: $name: $input -> status $status, $(ls -A "$decoded/out" | tr '\n' ' ')${frames:+$frames frames }said: $said"
        echo "      expected: $expected"
        failed=$((failed + 1))
    fi
}
whole='; a compressed file is rendered only when it decodes whole'
while IFS='|' read -r name file expected crossing; do
    decodedCase "$name" "$decoded/$file" "$expected" "$crossing"
done <<EOF
flac|tones.flac|96000
flac-padded|padded.flac|96000
ogg|tones.ogg|96000
opus|tones.opus|96000
mp3|tones.mp3|96000
mp3-id3v1|id3v1.mp3|96000
mp3-ape|ape.mp3|96000
adpcm-fact|fact-3000.wav|3000
ima-stereo|ima-stereo.wav|97968
flac-flipped-37|flipped-37.flac|cannot read $decoded/flipped-37.flac: decoding stops at sample frame
flac-flipped-50|flipped-50.flac|cannot read $decoded/flipped-50.flac: decoding stops at sample frame
ogg-flipped|flipped.ogg|cannot read $decoded/flipped.ogg: reading its Ogg pages stops at byte
flac-cut|cut.flac|cannot read $decoded/cut.flac: decoding stops at sample frame
ogg-chained|chained.ogg|cannot read $decoded/chained.ogg: reading its Ogg pages stops at byte
flac-other-md5|other-md5.flac|cannot read $decoded/other-md5.flac: its 96000 decoded sample frames are not those the MD5 signature in its STREAMINFO was made from$whole
flac-declares-more|declares-more.flac|cannot read $decoded/declares-more.flac: decoding ends at sample frame 96000 of the 100096 its header declares$whole
flac-eio-counting|noise.flac|cannot read $decoded/noise.flac: decoding stops at sample frame|1
flac-eio-rendering|noise.flac|cannot read $decoded/noise.flac: it ends after|2
EOF

# heldCase EXTENSION TELLS: the tones as EXTENSION, cut at 60 %, render the frames libsndfile
# finds in it, with one line on the standard error saying so where TELLS is yes, with none where
# it is no; a cut CAF file libsndfile refuses (refused).
heldCase() {
    local extension="$1" tells="$2" input="$decoded/cut.$1" said status held frames
    sndfile-convert -pcm16 "$decoded/tones.wav" "$decoded/whole.$extension"
    head -c $(($(stat -c %s "$decoded/whole.$extension") * 60 / 100)) "$decoded/whole.$extension" >"$input"
    rm -f "$decoded/out/cut.wav"
    said="$("$host" --in "$input" --out "$decoded/out/cut.wav" 2>&1 >/dev/null)"
    status=$?
    held="$(sndfile-info "$input" 2>/dev/null | sed -n 's/^Frames *: //p')"
    frames="$(sndfile-info "$decoded/out/cut.wav" 2>/dev/null | sed -n 's/^Frames *: //p')"
    if { [ "$tells" = refused ] && [ "$status" -eq 1 ] && [ ! -e "$decoded/out/cut.wav" ] && [[ "$said" == "zolvan-host: cannot read $input ${sndfileSays}"* ]]; } ||
        { [ "$tells" != refused ] && [ "$status" -eq 0 ] && [ -n "$held" ] && [ "$frames" = "$held" ] && [ "$held" -lt 96000 ] &&
            if [ "$tells" = yes ]; then [[ "$said" == "zolvan-host: $input: its header claims more than the file holds (libsndfile: "*"); the $held sample frames it holds are rendered" ]]; else [ -z "$said" ]; fi; }; then
        passed=$((passed + 1))
    else
        echo "FAIL: cut.$extension -> status $status, ${frames:-no} frames of the ${held:-?} it holds rendered, said: $said"
        echo "      expected $([ "$tells" = refused ] && echo "a refusal" || echo "the frames it holds, $([ "$tells" = yes ] && echo "with" || echo "without") a line saying so")"
        failed=$((failed + 1))
    fi
}
for row in wav:yes w64:yes au:yes aif:yes voc:yes mat5:yes nist:no caf:refused; do
    heldCase "${row%%:*}" "${row#*:}"
done
rm -rf "$decoded"
# A title that is not UTF-8 (an overlong form, 400 times) in a WAV file's LIST/INFO chunk, and as
# libsndfile itself writes it into AIFF and CAF: it once corrupted the heap as the file was opened.
overlongs="$(for ((i = 0; i < 400; i++)); do printf '\xe0\x80\x81'; done)"
{
    printf RIFF
    littleEndian $((36 + squareBytes + 8 + 4 + 8 + 1200)) 4
    tail -c +9 "$work/square.wav"
    chunk LIST $((4 + 8 + 1200))
    printf INFO
    chunk INAM 1200
    printf '%s' "$overlongs"
} >"$work/overlong-title.wav"
squareRendered overlong-title-wav "$work/overlong-title.wav" "a WAV file whose title is not UTF-8"
for format in aiff caf; do
    sndfile-convert "$work/square.wav" "$work/overlong-title.$format"
    sndfile-metadata-set --str-title "$overlongs" "$work/overlong-title.$format" >/dev/null
    squareRendered "overlong-title-$format" "$work/overlong-title.$format" "a $format file whose title is not UTF-8"
done
rm -f "$work"/overlong-title*

# Samples that are not finite have no level: they are counted and left out of the figures, which
# once read -100 dBFS for a file with one NaN. Here two NaNs lead the left channel's square wave.
{
    chunk RIFF $((4 + 24 + 8 + 4000 * 8))
    printf WAVE
    chunk 'fmt ' 16
    littleEndian 3 2
    littleEndian 2 2
    littleEndian 48000 4
    littleEndian $((48000 * 8)) 4
    littleEndian 8 2
    littleEndian 32 2
    chunk data $((4000 * 8))
    printf '\x00\x00\xc0\x7f\x00\x00\x00\x00\x00\x00\xc0\x7f\x00\x00\x00\x00'
    for ((i = 2; i < 4000; i++)); do
        if (((i / 20) % 2)); then printf '\x00\x00\x00\x3f\x00\x00\x00\x00'; else printf '\x00\x00\x00\xbf\x00\x00\x00\x00'; fi
    done
} >"$work/nan.wav"
renderedInBounds nan-rendered "$work/nan.wav"
if [ "$status" -eq 0 ] && [[ "$said" == *"channel 0:      in peak -6.0 dBFS, rms -6.0 dBFS;"* ]] && [[ "$said" == *"in:             2 samples not finite"* ]]; then
    passed=$((passed + 1))
else
    echo "FAIL: a file with two NaNs in a square wave at -6 dBFS: $outcome"
    failed=$((failed + 1))
fi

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
# wholeAtLast NAME OUT WHOLE...: the last run of a sweep, the largest cap or the latest failing
# point, ended with status 0 and OUT whole: a tool that always said it ran out of memory would
# pass every row before it.
wholeAtLast() {
    local name="$1" out="$2"
    shift 2
    if [ "$status" -eq 0 ] && "$@" "$out"; then
        passed=$((passed + 1))
    else
        echo "FAIL: $name, the sweep's last run, is not whole -> status $status, said: $said"
        failed=$((failed + 1))
    fi
}
fastest=(--rate 768000 --block 65536)
"$host" --out "$work/uncapped.wav" "${fastest[@]}" >/dev/null 2>&1
for ((megabytes = 40; megabytes <= 224; megabytes += 4)); do
    cappedRun $((megabytes * 1024)) "$work/capped.wav" "$host" "${fastest[@]}"
    wholeOrNothing "zolvan-host ${fastest[*]} in $megabytes MB" "$work/capped.wav" cmp -s "$work/uncapped.wav"
done
wholeAtLast "zolvan-host ${fastest[*]} in $((megabytes - 4)) MB" "$work/capped.wav" cmp -s "$work/uncapped.wav"

# A cap fails what the run asks for where it happens to be; a shim preloaded into the tool fails
# every allocation from a chosen one on, on the main thread or on the others (the plug-in's
# message thread among them), so that each point of the run is reached in turn. Only what the
# plug-in and the C++ library ask for fails: the system's own libraries (the loader, name
# lookup, X11) do not all survive a failed allocation, and no tool can mend them. The tool once
# crashed here as the plug-in's message thread started (an array that could not grow), waited
# ten seconds for it when it had ended, aborted on an exception thrown through a destructor, and
# crashed as the plug-in's parameter lists were made and as the window laid out its text.
allocationShim="$work/failing-allocations.so"
if cc -shared -fPIC -o "$allocationShim" -x c - 2>"$work/shim-errors.txt" <<'C'; then
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <link.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

extern void *__libc_malloc (size_t);
extern void *__libc_calloc (size_t, size_t);
extern void *__libc_realloc (void *, size_t);
extern void *__libc_memalign (size_t, size_t);

/* ZOLVAN_FAIL_AFTER=N, ZOLVAN_FAIL_THREADS=main or others: on those threads, each thread's
   allocations by the plug-in or the C++ library fail from its (N+1)th such allocation on. */
static __thread long counted;

static int ours (void *caller)
{
    struct dl_find_object found;
    if (_dl_find_object (caller, &found) != 0 || found.dlfo_link_map == NULL)
        return 0;
    const char *name = found.dlfo_link_map->l_name;
    return strstr (name, "/Zolvan.so") != NULL || strstr (name, "libstdc++") != NULL;
}

static int failing (void *caller)
{
    const char *after = getenv ("ZOLVAN_FAIL_AFTER"), *threads = getenv ("ZOLVAN_FAIL_THREADS");
    if (after == NULL || threads == NULL || (gettid () == getpid ()) != (strcmp (threads, "main") == 0) || ! ours (caller))
        return 0;
    return ++counted > atol (after);
}

#define FAILS failing (__builtin_return_address (0))
void *malloc (size_t size) { if (FAILS) { errno = ENOMEM; return NULL; } return __libc_malloc (size); }
void *calloc (size_t count, size_t size) { if (FAILS) { errno = ENOMEM; return NULL; } return __libc_calloc (count, size); }
void *realloc (void *block, size_t size) { if (size != 0 && FAILS) { errno = ENOMEM; return NULL; } return __libc_realloc (block, size); }
void *memalign (size_t alignment, size_t size) { if (FAILS) { errno = ENOMEM; return NULL; } return __libc_memalign (alignment, size); }
void *aligned_alloc (size_t alignment, size_t size) { if (FAILS) { errno = ENOMEM; return NULL; } return __libc_memalign (alignment, size); }
int posix_memalign (void **block, size_t alignment, size_t size)
{
    if (FAILS)
        return ENOMEM;
    void *made = __libc_memalign (alignment, size);
    if (made == NULL)
        return ENOMEM;
    *block = made;
    return 0;
}
C
    # failingRun THREADS AFTER OUT TOOL ARGUMENT...: TOOL with THREADS' allocations failing after AFTER.
    failingRun() {
        local threads="$1" after="$2" out="$3" tool="$4"
        shift 4
        rm -f "$out"
        said="$(env LD_PRELOAD="$allocationShim" ZOLVAN_FAIL_THREADS="$threads" ZOLVAN_FAIL_AFTER="$after" \
            timeout 60 "$tool" --out "$out" "$@" 2>&1 >/dev/null)"
        status=$?
    }
    "$host" --out "$work/unfailed.wav" >/dev/null 2>&1
    # The other threads, one point at a time, until five runs in a row are whole.
    whole=0
    for ((after = 0; after < 1000 && whole < 5; after++)); do
        failingRun others "$after" "$work/failed.wav" "$host"
        wholeOrNothing "zolvan-host, other threads' allocations failing after $after" "$work/failed.wav" cmp -s "$work/unfailed.wav"
        [ "$status" -eq 0 ] && whole=$((whole + 1)) || whole=0
    done
    wholeAtLast "zolvan-host, other threads' allocations failing after $((after - 1))" "$work/failed.wav" cmp -s "$work/unfailed.wav"
    # The main thread makes tens of thousands: a point in every step of a fifth, until one is whole.
    for ((after = 1; after < 10000000; after = after * 6 / 5 + 1)); do
        failingRun main "$after" "$work/failed.wav" "$host"
        wholeOrNothing "zolvan-host, main thread's allocations failing after $after" "$work/failed.wav" cmp -s "$work/unfailed.wav"
        [ "$status" -eq 0 ] && break
    done
    wholeAtLast "zolvan-host, main thread's allocations failing after $after" "$work/failed.wav" cmp -s "$work/unfailed.wav"
    rm -f "$work/failed.wav" "$work/unfailed.wav"
else
    skip "failing allocations (no C compiler to build the shim: $(head -c 200 "$work/shim-errors.txt"))"
fi
rm -f "$work/capped.wav" "$work/uncapped.wav"

# The render streams: a file of 1.5 billion frames (a hole that takes no disk) renders in an
# address space of 2 GB, where holding it would take 24 GB, until the output passes its limit.
sparseWav "$work/long.wav" 1500000000
fileLimit=1024
untouched limitedHost "cannot write $safe/old.wav: File too large" --in "$work/long.wav" --out "$safe/old.wav"

# Stopped during that render once its temporary file holds a megabyte, by any signal that ends a
# process from outside it (Ctrl-C, Ctrl-\, kill, a closed terminal, a timer, the real-time ones),
# the tool removes that file and ends with status 1, saying which signal stopped it; the target and
# the input are as they were. So it does with its standard error a pipe nobody reads (it once
# died there of SIGPIPE, in its handler, before it removed the file), and when a CPU-time limit
# (ulimit -t, as batch systems set) sends SIGXCPU. Killed outright (SIGKILL, the kernel's
# out-of-memory killer), it leaves nothing either: the file it writes has no name until it is
# whole. The signals start at their default actions, as from a terminal (a script's background job
# would ignore SIGINT), and files are limited to 1 GB, so that a tool that went on would not fill
# the disk.
input="$(stat -c '%s %Y' "$work/long.wav")"
# heldFile PID: the largest file in $safe that process PID ('[0-9]*': any process) holds open,
# named or not ("#INODE (deleted)" for one with no name), as "BYTES PATH".
heldFile() {
    local fd largest="0 none" bytes
    while read -r fd; do
        bytes="$(stat -L -c %s "$fd" 2>/dev/null)" || continue
        [ "$bytes" -gt "${largest%% *}" ] && largest="$bytes $(readlink "$fd")"
    done < <(find /proc/$1/fd -maxdepth 1 -lname "$safe/*" 2>/dev/null)
    echo "$largest"
}
# stopped HOW SIGNAL STATUS MESSAGE: the render, its standard error a file (HOW "read") or a pipe
# nobody reads ("unread"), sent SIGNAL once its temporary file holds 1 MB (or, HOW "cpu", limited to
# 2 s of CPU time and sent nothing) ends with STATUS, says MESSAGE (when read), leaves everything in
# $safe as it was and the input too.
stopped() {
    local how="$1" signal="$2" expected="$3" message="$4" held="0 none" before after
    before="$(snapshot "$safe")"
    : >"$work/stopped.txt"
    if [ "$how" = unread ]; then
        (
            ulimit -f $((1024 * 1024))
            exec env --default-signal "$host" --in "$work/long.wav" --out "$safe/old.wav"
        ) >/dev/null 2> >(:) &
    else
        (
            ulimit -f $((1024 * 1024))
            [ "$how" = cpu ] && ulimit -S -t 2 && ulimit -H -t 120
            exec env --default-signal "$host" --in "$work/long.wav" --out "$safe/old.wav"
        ) >/dev/null 2>"$work/stopped.txt" &
    fi
    pid=$!
    if [ "$how" != cpu ]; then
        for ((deadline = SECONDS + 60; SECONDS < deadline; )); do
            held="$(heldFile "$pid")"
            [ "${held%% *}" -gt $((1024 * 1024)) ] || ! kill -0 "$pid" 2>/dev/null && break
            sleep 0.1
        done
        kill -s "$signal" "$pid" 2>/dev/null
    fi
    # The shell's own line for a job it saw killed is left out; the row says what happened.
    { wait "$pid"; } 2>/dev/null
    status=$?
    after="$(snapshot "$safe")"
    if [ "$signal" = KILL ] && ! /usr/bin/python3 -c 'import os, sys; os.close(os.open(sys.argv[1], os.O_TMPFILE | os.O_WRONLY))' "$safe" 2>/dev/null; then
        skip "killed outright (the file system of $safe makes no file without a name, O_TMPFILE)"
    elif { [ "$how" = cpu ] || [ "${held%% *}" -gt $((1024 * 1024)) ]; } && [ "$status" -eq "$expected" ] && [ "$after" = "$before" ] &&
        [ "$(stat -c '%s %Y' "$work/long.wav")" = "$input" ] && [ "$(cat "$work/stopped.txt")" = "$message" ]; then
        passed=$((passed + 1))
    else
        echo "FAIL: zolvan-host stopped by SIG$signal ($how) -> status $status (expected $expected), after its temporary file held $held, said: $(cat "$work/stopped.txt")"
        [ "$after" = "$before" ] || diff <(echo "$before") <(echo "$after") | sed 's/^/      /'
        failed=$((failed + 1))
    fi
    find "$safe" -maxdepth 1 -name '.old.wav.*' -delete
}
for signal in INT TERM HUP QUIT USR1 USR2 ALRM VTALRM PROF XCPU IO PWR STKFLT RTMIN RTMAX; do
    stopped read "$signal" 1 "zolvan-host: stopped by SIG$signal; nothing was written"
done
stopped unread TERM 1 ""
stopped cpu XCPU 1 "zolvan-host: stopped by SIGXCPU; nothing was written"
stopped read KILL 137 ""
# A report nobody reads is no failure of the render: with its standard output a pipe whose reader
# has gone, the tool ends with status 0 or 1, never a signal, and its output is whole. It once
# ended with 141 after its output was in place.
"$host" --in "$safe/in.wav" --out "$work/unread-reference.wav" >/dev/null 2>&1
rm -f "$safe/unread.wav"
status="$(/usr/bin/python3 -c '
import os, subprocess, sys
reader, writer = os.pipe()
os.close(reader)
print(subprocess.run(sys.argv[1:], stdout=writer, stderr=subprocess.DEVNULL).returncode)' "$host" --in "$safe/in.wav" --out "$safe/unread.wav")"
if [[ "$status" == [01] ]] && cmp -s "$safe/unread.wav" "$work/unread-reference.wav"; then
    passed=$((passed + 1))
else
    echo "FAIL: zolvan-host with its standard output unread -> status $status, $([ -e "$safe/unread.wav" ] && echo "wrote $(stat -c %s "$safe/unread.wav") bytes" || echo "no file")"
    failed=$((failed + 1))
fi
rm -f "$safe/unread.wav" "$work/unread-reference.wav"
rm -f "$work/long.wav" "$work/stopped.txt"

# A file that shrinks during the render (a share gone, a disk pulled): the read fails, the tool
# exits 1 saying so, and the target is as it was. The framework's reader rendered silence for what
# was gone and reported success; its output here passes the file size limit instead. The file is
# cut once the render's temporary file (named or not) shows that reading has begun.
sparseWav "$work/shrinking.wav" 100000000
before="$(snapshot "$safe")"
fileLimit=65536
limitedHost --in "$work/shrinking.wav" --out "$safe/old.wav" >"$work/shrinking.said" 2>&1 &
rendering=$!
deadline=$(($(date +%s) + 20))
until held="$(heldFile '[0-9]*')" && [ "${held%% *}" -gt $((1024 * 1024)) ] || [ "$(date +%s)" -gt "$deadline" ]; do
    sleep 0.05
done
truncate -s 1044 "$work/shrinking.wav"
wait "$rendering"
status=$?
said="$(cat "$work/shrinking.said")"
if [ "$status" -eq 1 ] && [[ "$said" == *"cannot read $work/shrinking.wav: it ends after "*" of its 100000000 sample frames (it changed while it was read: 100000044 bytes when it was opened, 1044 now)"* ]] &&
    [ "$(snapshot "$safe")" = "$before" ]; then
    passed=$((passed + 1))
else
    echo "FAIL: a file that shrank during the render -> status $status, said: $said"
    failed=$((failed + 1))
fi
rm -f "$work/shrinking.wav" "$work/shrinking.said"

if [ -n "$editor" ]; then
    # Its --out is checked before a window is opened.
    untouched editorWithoutDisplay "$safe/dossier-é is a folder; $regular" --out "$safe/dossier-é"
    untouched editorWithoutDisplay "$safe/fifo is a FIFO; $regular" --out "$safe/fifo"
    untouched editorWithoutDisplay "$safe/link-to-folder is a folder; $regular" --out "$safe/link-to-folder"
    untouched editorWithoutDisplay "$safe/dangling is a symbolic link that leads to no file" --out "$safe/dangling"
    if command -v xvfb-run >/dev/null; then
        cp "$work/left-only.wav" "$safe/old.png"
        # A screen that holds the stereo window.
        screen='-screen 0 1600x1200x24'
        editorOnDisplay() { xvfb-run -a -s "$screen" "$editor" --feed 0 "$@"; }
        limitedEditorOnDisplay() { xvfb-run -a -s "$screen" bash -c 'ulimit -f 1 && exec "$0" --feed 0 "$@"' "$editor" "$@"; }
        untouched limitedEditorOnDisplay "cannot write $safe/old.png: File too large" --out "$safe/old.png"
        # Out of memory, the editor too: the cap is the tool's, not the display server's.
        wholePng() { [ "$(head -c 4 "$1" | tail -c 3)" = PNG ] && [ "$(tail -c 8 "$1" | head -c 4)" = IEND ]; }
        # The last cap holds the whole run: 300 MB did where this was written.
        for megabytes in 100 150 200 400; do
            rm -f "$work/capped.png"
            said="$(xvfb-run -a -s "$screen" bash -c 'ulimit -v "$0" && exec timeout 60 "$1" --feed 0 --out "$2"' \
                $((megabytes * 1024)) "$editor" "$work/capped.png" 2>&1 >/dev/null)"
            status=$?
            wholeOrNothing "zolvan-editor in $megabytes MB" "$work/capped.png" wholePng
        done
        wholeAtLast "zolvan-editor in $megabytes MB" "$work/capped.png" wholePng
        # The editor's main thread, as the render tool's above, every run on one display.
        if [ -e "$allocationShim" ]; then
            xvfb-run -a -s "$screen" bash -c '
                for ((after = 1; after < 10000000; after = after * 6 / 5 + 1)); do
                    LD_PRELOAD="$0" ZOLVAN_FAIL_THREADS=main ZOLVAN_FAIL_AFTER="$after" \
                        timeout 60 "$1" --feed 0 --out "$2/failed-$after.png" 2>"$2/failed-$after.said" >/dev/null
                    status=$?
                    echo "$after $status"
                    [ "$status" -eq 0 ] && break
                done' "$allocationShim" "$editor" "$work" >"$work/failed-runs.txt" 2>/dev/null
            while read -r after status; do
                said="$(cat "$work/failed-$after.said")"
                wholeOrNothing "zolvan-editor, main thread's allocations failing after $after" "$work/failed-$after.png" wholePng
            done <"$work/failed-runs.txt"
            if [ ! -s "$work/failed-runs.txt" ]; then
                echo "FAIL: zolvan-editor with failing allocations: no run on the display"
                failed=$((failed + 1))
            else
                read -r after status < <(tail -n 1 "$work/failed-runs.txt")
                said="$(cat "$work/failed-$after.said")"
                wholeAtLast "zolvan-editor, main thread's allocations failing after $after" "$work/failed-$after.png" wholePng
            fi
            rm -f "$work"/failed-*
        else
            skip "the editor's failing allocations (no C compiler to build the shim)"
        fi
        rm -f "$safe/écran-é.png"
        said="$(editorOnDisplay --out "$safe/écran-é.png" 2>&1)"
        if [[ "$said" == *"wrote:   $safe/écran-é.png"* ]] && [ "$(head -c 4 "$safe/écran-é.png" | tail -c 3)" = PNG ]; then
            passed=$((passed + 1))
        else
            echo "FAIL: zolvan-editor --out $safe/écran-é.png did not write it: $said"
            failed=$((failed + 1))
        fi
        # Through a link: the link stays, and the file it leads to is replaced, keeping its mode.
        cp "$safe/old.png" "$safe/private.png"
        chmod 640 "$safe/private.png"
        ln -s private.png "$safe/link.png"
        said="$(editorOnDisplay --out "$safe/link.png" 2>&1)"
        if [[ "$said" == *"wrote:   $safe/link.png"* ]] && [ -L "$safe/link.png" ] && [ "$(stat -c %a "$safe/private.png")" = 640 ] &&
            [ "$(head -c 4 "$safe/private.png" | tail -c 3)" = PNG ]; then
            passed=$((passed + 1))
        else
            echo "FAIL: zolvan-editor through a link: $said; $(ls -l "$safe/link.png" "$safe/private.png")"
            failed=$((failed + 1))
        fi
        # A home folder whose path is not UTF-8, and a preset folder holding names that are not
        # beside a valid preset: the window opens, is written, and leaves the presets alone.
        badHome="$work/home-$overlongs80"
        presets="$work/home/.config/RUVEX Audio/Zolvan/Presets"
        mkdir -p "$badHome" "$presets"
        printf '<PARAMETERS/>\r\n' >"$presets/Good.zolvanpreset"
        for name in "$overlongs80" "B $(printf '\x80')" "$(printf '\xff\xfe')" "Z $(printf '\xed\xa0\x80')"; do
            printf '<PARAMETERS/>\r\n' >"$presets/$name.zolvanpreset"
        done
        presetsBefore="$(snapshot "$presets")"
        for home in "$badHome" "$work/home"; do
            rm -f "$work/home.png"
            said="$(xvfb-run -a -s "$screen" env -u XDG_CONFIG_HOME HOME="$home" "$editor" --feed 0 --out "$work/home.png" 2>&1)"
            status=$?
            if [ "$status" -eq 0 ] && wholePng "$work/home.png" && [ "$(snapshot "$presets")" = "$presetsBefore" ]; then
                passed=$((passed + 1))
            else
                echo "FAIL: zolvan-editor with HOME=$home -> status $status, said: $said"
                failed=$((failed + 1))
            fi
        done
        rm -rf "$badHome" "$work/home" "$work/home.png"
    else
        skip "the editor's screenshots (no xvfb-run)"
    fi
else
    skip "the editor's rows (no zolvan-editor given)"
fi

# renders OUT MESSAGE ARGUMENT...: the host renders into OUT, exits 0 and says each line of MESSAGE.
renders() {
    local out="$1" expected="$2"
    shift 2
    local said line missing=
    if said="$("$host" --out "$out" "$@" 2>&1)" && [ -s "$out" ]; then
        while IFS= read -r line; do
            [[ "$said" == *"$line"* ]] || missing=yes
        done <<<"$expected"
    else
        missing=yes
    fi
    if [ -z "$missing" ]; then
        passed=$((passed + 1))
    else
        echo "FAIL: zolvan-host --out $out $* did not render saying \"$expected\": $said"
        failed=$((failed + 1))
    fi
}

# The test signal's levels, taken over the whole render: -6 dBFS at its peak, and its two halves at
# -6 and -30 dBFS peak make -12 dBFS rms. A level taken afresh for each chunk the render streams
# would print the last chunk's.
renders "$work/default.wav" "channel 0:      in peak -6.0 dBFS, rms -12.0 dBFS
channel 1:      in peak -6.0 dBFS, rms -12.0 dBFS"
# Levels have no floor: a square wave of 32-bit floats at +-1e-6 reads -120 dBFS, not -100.
/usr/bin/python3 - "$work/minus-120.wav" <<'PY'
import struct, sys
samples = b"".join(struct.pack("<2f", v, v) for v in (1e-6 if (i // 20) % 2 else -1e-6 for i in range(4000)))
body = b"WAVEfmt " + struct.pack("<IHHIIHH", 16, 3, 2, 48000, 48000 * 8, 8, 32) + b"data" + struct.pack("<I", len(samples)) + samples
open(sys.argv[1], "wb").write(b"RIFF" + struct.pack("<I", len(body)) + body)
PY
renders "$work/minus-120-out.wav" "channel 0:      in peak -120.0 dBFS, rms -120.0 dBFS
channel 1:      in peak -120.0 dBFS, rms -120.0 dBFS" --in "$work/minus-120.wav"
rm -f "$work/minus-120.wav" "$work/minus-120-out.wav"

rendered in --in "$safe/in.wav"
# Names with accents, in each path the tool takes, work and are echoed as typed: the bundle as named,
# not where its link leads. (An accented --in is echoed by the refusal of texte-é.txt above.)
bundle="$(sed -n 's/^plug-in: *Zolvan (\(.*\))$/\1/p' <<<"$("$host" --out "$work/bundle.wav")")"
mkdir -p "$work/greffons-é"
ln -sfn "$bundle" "$work/greffons-é/Zolvan.vst3"
renders "$safe/sortie-é.wav" "plug-in:        Zolvan ($work/greffons-é/Zolvan.vst3)
wrote:          $safe/sortie-é.wav" --in "$safe/voix-été.wav" --bundle "$work/greffons-é/Zolvan.vst3"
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

echo "$passed passed, $failed failed, ${#skipped[@]} skipped"
for reason in "${skipped[@]}"; do
    echo "  skipped: $reason"
done
[ "$failed" -eq 0 ]
