#!/usr/bin/env bash
# The editor tool's memory figures come out for any number of windows it takes, on any screen:
# on xvfb-run's own screen (smaller than the stereo window is wide), exactly as the README runs
# it, and where the cascade of windows would once have walked off the screen's edge.
#
#   run_editor_windows.sh ZOLVAN_EDITOR XVFB_RUN
set -u
editor="$1"
xvfbRun="$2"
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
TABLE

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
