#!/usr/bin/env bash
# The editor tool's memory figures come out for any number of windows it takes, on any screen:
# on xvfb-run's own screen (smaller than the stereo window is wide), exactly as the README runs
# it, and on screens a cascade of windows reaches the edge of: on 320 x 240, a cascade that never
# started again at the edge would put the 31st window wholly off the screen. A screenshot
# of a window that does not fit the screen is refused for that reason. Without xvfb-run (XVFB_RUN
# empty or not a program) it exits 77, which ctest shows as skipped.
#
#   run_editor_windows.sh ZOLVAN_EDITOR XVFB_RUN
set -u
editor="$1"
xvfbRun="$2"
if [ ! -x "$xvfbRun" ]; then
    echo "skipped: xvfb-run not found, and the windows need a display"
    exit 77
fi
passed=0
failed=0

# measured SCREEN ARGUMENT...: the tool, on a display of SCREEN ("default": xvfb-run's own),
# exits 0 and prints its memory figures for the number of windows asked.
measured() {
    local screen="$1"
    shift
    local screenArgs=()
    [ "$screen" = default ] || screenArgs=(-s "-screen 0 $screen")
    local windows said status start
    windows="$(printf '%s\n' "$@" | sed -n '/^--windows$/{n;p;}')"
    start=$(date +%s)
    said="$("$xvfbRun" -a "${screenArgs[@]}" "$editor" "$@" 2>&1)"
    status=$?
    if [ "$status" -eq 0 ] && [[ "$said" == *"resident memory, $windows instances: no window "* ]]; then
        passed=$((passed + 1))
        echo "ok: screen $screen, $* in $(($(date +%s) - start)) s"
    else
        echo "FAIL: screen $screen, zolvan-editor $* -> status $status, said: $said"
        failed=$((failed + 1))
    fi
}

while read -r screen arguments; do
    # shellcheck disable=SC2086 # the arguments are words
    measured "$screen" $arguments
done <<'TABLE'
default --windows 10
default --windows 3 --scale 200
1400x800x24 --windows 16
320x240x24 --windows 32
TABLE

# A screenshot is read off the screen: where the window does not fit it, the tool says so rather
# than blame the display, and writes nothing.
shot="$(mktemp -d)"
said="$("$xvfbRun" -a "$editor" --out "$shot/shot.png" --feed 0 2>&1)"
status=$?
fits='the window (1290 x 730) does not fit the screen (1280 x 1024)'
if [ "$status" -eq 1 ] && [[ "$said" == *"$fits"* ]] && [ -z "$(ls -A "$shot")" ]; then
    passed=$((passed + 1))
else
    echo "FAIL: screen default, zolvan-editor --out shot.png -> status $status, $(ls -A "$shot"), said: $said"
    echo "      expected a failure saying: $fits"
    failed=$((failed + 1))
fi
rm -rf "$shot"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
