#!/usr/bin/env bash
# The committed images are what zolvan-art draws: it redraws them into a scratch
# folder, and every file must equal the committed one byte for byte. The
# committed files must also have the pixel sizes and channels the window
# expects (width, height, PNG colour type: 6 = RGBA, 2 = RGB).
#
#   check_art.sh ZOLVAN_ART RESOURCES_DIR
set -euo pipefail
art="$1"
resources="$2"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

expected=(
    "zolvan_knob_black.png 160 24000 6"
    "zolvan_knob_blue.png 160 24000 6"
    "vorne_knob_white.png 160 24000 6"
    "zolvan_panel_bg_narrow.png 1200 1056 6"
    "zolvan_panel_bg_wide.png 2064 1056 6"
    "zolvan_vu_bezel_v2_off_faint.png 1120 832 6"
    "zolvan_vu_bezel_v2_on_faint.png 1120 832 6"
    "zolvan_vu_face_real_off.png 890 566 2"
    "zolvan_vu_face_real_on.png 890 566 2"
    "zolvan_vu_shadow_v2.png 656 504 6"
    "brumel_lamp_green.png 128 2048 6"
    "brumel_lamp_red.png 128 2048 6"
    "brumel_rocker.png 228 548 6"
    "brumel_screw_hex.png 160 160 6"
    "hasko_lamp_orange.png 128 2048 6"
)

failed=0
fail() { echo "FAIL: $*"; failed=1; }

# Big-endian integer of n bytes at an offset of a file.
be() { od -An -tu1 -j "$2" -N "$3" "$1" | awk '{ for (i = 1; i <= NF; i++) v = v * 256 + $i } END { print v }'; }

for font in lato_bold.ttf lato_regular.ttf OFL.txt; do
    [ -s "$resources/$font" ] || fail "$font is missing"
done

for entry in "${expected[@]}"; do
    read -r name width height colourType <<<"$entry"
    file="$resources/$name"
    if [ ! -s "$file" ]; then
        fail "$name is missing"
        continue
    fi
    actual="$(be "$file" 16 4) $(be "$file" 20 4) $(be "$file" 25 1)"
    [ "$actual" = "$width $height $colourType" ] || fail "$name is $actual, expected $width $height $colourType"
done

"$art" --out "$scratch" --fonts "$resources"

for entry in "${expected[@]}"; do
    read -r name _ <<<"$entry"
    if [ ! -f "$scratch/$name" ]; then
        fail "zolvan-art did not draw $name"
    elif ! cmp -s "$scratch/$name" "$resources/$name"; then
        fail "$name differs from what zolvan-art draws (rerun it with --out resources and commit)"
    fi
done

[ "$failed" -eq 0 ] && echo "all ${#expected[@]} images match"
exit "$failed"
