#!/usr/bin/env bash
# scripts/setup.sh against a package manager stubbed on PATH, in a scratch cache. The stub serves
# a tiny JUCE source package built here; the VST3 SDK and its validator are in place already, so
# only the framework's section works. Each case starts from the same cache, one setup run old, and
# checks what setup did (fetched the package, unpacked the tree afresh, or nothing), which files
# of the tree took a new time, whether the pluginval build was dropped, and that a rerun then does
# nothing. Last, two setups on one fresh cache, the second started while the first downloads.
#
#   setup_cases.sh SCRIPTS_DIR
set -euo pipefail
export LC_ALL=C
scripts="$(cd "$1" && pwd)"
scratch="$(mktemp -d)"
mounted=
# shellcheck disable=SC2046 # the ids of the jobs still running, one word each
trap 'kill $(jobs -p) 2> /dev/null || true; [ -z "$mounted" ] || umount "$mounted"; rm -rf "$scratch"' EXIT
# A stopped test still unmounts the small disk of its full-disk case.
trap 'exit 143' HUP INT TERM

failed=0
fail() { echo "FAIL: $*"; failed=1; }

# ---- the stubbed package manager --------------------------------------------
# apt-get: an update does nothing; `source --download-only juce=VERSION` counts a fetch in
# $STUB_FETCHES and copies that version's package from the mirror folder into the current one.
# Where $STUB_GATE names a file, the download lasts until that file exists; where $STUB_OFFLINE is
# set, the mirror cannot be reached; where $STUB_DAMAGED is set, the upstream tarball arrives cut
# to a third (a kept one the cases cut short is cut in half, so that the two tell apart).
mkdir -p "$scratch/bin" "$scratch/mirror"
cat > "$scratch/bin/apt-get" << EOF
#!/usr/bin/env bash
version=
for arg; do
    case "\$arg" in
        juce=*) version="\${arg#juce=}" ;;
        install) echo "stub apt-get: nothing may be installed here" >&2; exit 100 ;;
    esac
done
[ -n "\$version" ] || exit 0
if [ -n "\${STUB_OFFLINE:-}" ]; then
    echo "E: Failed to fetch http://deb.example.org/debian/pool/main/j/juce/juce_\$version.dsc  Temporary failure resolving 'deb.example.org'" >&2
    exit 100
fi
echo "\$version" >> "\$STUB_FETCHES"
if [ -n "\${STUB_GATE:-}" ]; then
    for _ in \$(seq 600); do [ -e "\$STUB_GATE" ] && break; sleep 0.05; done
fi
[ -d "$scratch/mirror/\$version" ] || { echo "E: no source package juce=\$version" >&2; exit 100; }
cp "$scratch/mirror/\$version"/* .
if [ -n "\${STUB_DAMAGED:-}" ]; then
    for tarball in juce_*.orig.tar.*; do truncate -s \$((\$(stat -c %s "\$tarball") / 3)) "\$tarball"; done
fi
EOF
# dpkg-query: every package asked about is installed.
cat > "$scratch/bin/dpkg-query" << 'EOF'
#!/bin/sh
for arg; do
    case "$arg" in -*) ;; *) echo "$arg install ok installed" ;; esac
done
EOF
# mv: where $STUB_STOP_AFTER names its target, setup is killed as soon as that rename is done,
# as a power cut or kill -9 would stop it.
cat > "$scratch/bin/mv" << EOF
#!/bin/sh
$(command -v mv) "\$@" || exit
for target; do :; done
[ -z "\${STUB_STOP_AFTER:-}" ] || [ "\$target" != "\$STUB_STOP_AFTER" ] || kill -KILL "\$PPID"
EOF
chmod +x "$scratch/bin/apt-get" "$scratch/bin/dpkg-query" "$scratch/bin/mv"

# ---- two versions of a tiny framework source package ------------------------
# They differ in one file only (modules/version.txt), so a change of version gives exactly
# that file a new time.
make_package() {
    local version="$1" upstream="${1%-*}"
    local work="$scratch/package-$version" dir="$scratch/package-$version/juce-$upstream"
    mkdir -p "$dir/modules"
    printf 'cmake_minimum_required(VERSION 3.22)\nproject(JUCE)\n' > "$dir/CMakeLists.txt"
    printf '%s\n' "$upstream" > "$dir/modules/version.txt"
    printf '#pragma once\nint coreValue();\n// core header\n' > "$dir/modules/core.h"
    printf '#include "core.h"\nint coreValue() { return 1; }\n// core source\n' > "$dir/modules/core.cpp"
    printf '#include "core.h"\nint guiRate() { return 100; }\n// gui source\n' > "$dir/modules/gui.cpp"
    tar -C "$work" -cJf "$work/juce_$upstream.orig.tar.xz" "juce-$upstream"
    mkdir -p "$dir/debian/source"
    echo "3.0 (quilt)" > "$dir/debian/source/format"
    printf '#!/usr/bin/make -f\n%%:\n\tdh $@\n' > "$dir/debian/rules"
    chmod +x "$dir/debian/rules"
    printf 'Source: juce\nMaintainer: Nobody <nobody@example.org>\n\nPackage: juce-modules-source\nArchitecture: all\nDescription: the framework\n the framework\n' \
        > "$dir/debian/control"
    printf 'juce (%s) unstable; urgency=medium\n\n  * A test package.\n\n -- Nobody <nobody@example.org>  Mon, 01 Jan 2024 00:00:00 +0000\n' \
        "$version" > "$dir/debian/changelog"
    (cd "$work" && dpkg-source -b "juce-$upstream" > /dev/null 2>&1)
    mkdir -p "$scratch/mirror/$version"
    mv "$work"/juce_* "$scratch/mirror/$version"/
}
version_now="$(sed -n 's/^JUCE_VERSION="\(.*\)"$/\1/p' "$scripts/setup.sh")"
version_next="9.9.9+ds-1"
make_package "$version_now"
make_package "$version_next"

# ---- a checkout holding setup and two small patches -------------------------
# core.patch changes two files; its cases edit the hunk of one of them only.
checkout="$scratch/checkout"
mkdir -p "$checkout/scripts/juce-patches"
cp "$scripts/setup.sh" "$scripts/packages.sh" "$checkout/scripts/"
cat > "$checkout/scripts/juce-patches/core.patch" << 'EOF'
The core value comes from one place.

--- a/modules/core.h
+++ b/modules/core.h
@@ -1,3 +1,3 @@
 #pragma once
-int coreValue();
+int coreValue() noexcept;
 // core header
--- a/modules/core.cpp
+++ b/modules/core.cpp
@@ -1,3 +1,3 @@
 #include "core.h"
-int coreValue() { return 1; }
+int coreValue() noexcept { return 2; }
 // core source
EOF
cat > "$checkout/scripts/juce-patches/gui.patch" << 'EOF'
The window refreshes less often.

--- a/modules/gui.cpp
+++ b/modules/gui.cpp
@@ -1,3 +1,3 @@
 #include "core.h"
-int guiRate() { return 100; }
+int guiRate() { return 30; }
 // gui source
EOF

# A cache with the SDK's section done, the private apt configuration in place and a pluginval
# build to be kept or dropped.
fresh_cache() {
    mkdir -p "$1/apt" "$1/vst3sdk" "$1/vst3sdk-build/bin/Release" "$1/pluginval-build"
    echo "deb-src http://deb.example.org/debian trixie main" > "$1/apt/sources.list"
    touch "$1/apt/.updated" "$1/vst3sdk/CMakeLists.txt"
    printf '#!/bin/sh\n' > "$1/vst3sdk-build/bin/Release/validator"
    chmod +x "$1/vst3sdk-build/bin/Release/validator"
}

# run_setup CASE_DIR LOG: setup of CASE_DIR's checkout on its cache; its status in LOG.status.
run_setup() {
    local status=0
    PATH="$scratch/bin:$PATH" ZOLVAN_DEPS="$1/cache" STUB_FETCHES="$1/fetches" \
        bash "$1/checkout/scripts/setup.sh" > "$2" 2>&1 || status=$?
    echo "$status" > "$2.status"
}

times_of() { (cd "$1" && find . -type f ! -name .zolvan-patches -printf '%P %T@\n' | sort); }

# ---- the cache every case starts from ----------------------------------------
# One setup run on it, then every file of the tree dated long ago, so that a time setup gives
# stands out.
base="$scratch/base"
mkdir -p "$base"
cp -a "$checkout" "$base/checkout"
fresh_cache "$base/cache"
: > "$base/fetches"
run_setup "$base" "$base/log"
if [ "$(cat "$base/log.status")" != 0 ] || [ ! -f "$base/cache/juce/CMakeLists.txt" ] ||
    ! grep -q 'noexcept { return 2; }' "$base/cache/juce/modules/core.cpp" ||
    ! grep -q 'return 30;' "$base/cache/juce/modules/gui.cpp"; then
    echo "FAIL: the first setup did not unpack and patch the framework"
    cat "$base/log"
    exit 1
fi
find "$base/cache/juce" -type f -exec touch -d '2001-01-01 00:00:00' {} +
mkdir "$base/cache/pluginval-build"
times_of "$base/cache/juce" > "$base/times"
: > "$base/fetches"

# ---- the cases ----------------------------------------------------------------
# case | what is done to the checkout or the cache | versions fetched | unpacked afresh |
# files with a new time | pluginval build
cases=(
    "intact|none||no||kept"
    "tarball missing|missing|$version_now|yes||kept"
    "tarball truncated|truncated|$version_now|yes||kept"
    "version changed|version|$version_next|yes|debian/changelog modules/version.txt|dropped"
    "patch edited|patch||yes|modules/core.cpp|dropped"
    "description edited|description||no||kept"
    "file removed|remove||yes||dropped"
    "stopped mid-swap|stopped-between||yes|modules/gui.cpp|dropped"
    "stopped after swap|stopped-after||no|modules/core.cpp|dropped"
    "disk was full|full||yes|modules/core.cpp|dropped"
    "fetched damaged too|damaged-too|$version_now|yes|modules/core.cpp|dropped"
    "old tree half gone|half-gone||yes|modules/core.cpp|dropped"
)

# stop_setup CASE_DIR TARGET FOLDERS: a setup killed right after its rename to TARGET, which must
# leave just these framework folders in the cache.
stop_setup() {
    # (the shell's own word that it was killed is not wanted)
    { STUB_STOP_AFTER="$2" run_setup "$1" "$1/stopped"; } 2> /dev/null
    local left
    left="$(cd "$1/cache" && find . -maxdepth 1 -name 'juce*' ! -name 'juce-src' -printf '%P\n' | sort | paste -sd ' ')"
    [ "$(cat "$1/stopped.status")" = 137 ] && [ "$left" = "$3" ] ||
        problems+=("the stopped setup left '$left' (status $(cat "$1/stopped.status")), expected '$3'")
    sed 's/^/    stopped | /' "$1/stopped" > "$1/log.before"
}

# The kept source package, by name and checksum.
package_of() { (cd "$1" 2> /dev/null && sha256sum -- *); }

# kept_after_failure CASE_DIR RUN WHAT: the setup whose output is CASE_DIR/RUN failed, kept the
# package summed in CASE_DIR/package.before and the base cache's tree, stamp and times, and said
# WHAT (an extended regular expression) last, from its last line of its own on.
kept_after_failure() {
    local log="$1/$2"
    [ "$(cat "$log.status")" != 0 ] || problems+=("the $2 setup succeeded")
    package_of "$1/cache/juce-src" | cmp -s - "$1/package.before" || problems+=("the $2 setup did not keep the package")
    times_of "$1/cache/juce" | cmp -s - "$base/times" && cmp -s "$base/cache/juce/.zolvan-patches" "$1/cache/juce/.zolvan-patches" ||
        problems+=("the $2 setup did not keep the tree")
    tac "$log" | sed '/^setup: /q' | grep -q -E "$3" || problems+=("the $2 setup did not say last: $3")
}

truncate_half() { truncate -s $(($(stat -c %s "$1") / 2)) "$1"; }

alter() {
    local dir="$1" change="$2" upstream="${version_now%-*}"
    case "$change" in
        # The kept package is read only when an unpack is due; a tree without its stamp, as
        # an older setup left it, makes one due.
        missing)
            rm "$dir/cache/juce-src/juce_$upstream.orig.tar.xz"
            rm "$dir/cache/juce/.zolvan-patches" ;;
        truncated)
            truncate_half "$dir/cache/juce-src/juce_$upstream.orig.tar.xz"
            rm "$dir/cache/juce/.zolvan-patches" ;;
        version)
            sed -i "s/^JUCE_VERSION=.*/JUCE_VERSION=\"$version_next\"/" "$dir/checkout/scripts/setup.sh" ;;
        patch)
            sed -i 's/noexcept { return 2; }/noexcept { return 3; }/' "$dir/checkout/scripts/juce-patches/core.patch" ;;
        description)
            sed -i '1s/.*/The window refreshes at 30 Hz, not 100./' "$dir/checkout/scripts/juce-patches/gui.patch" ;;
        # A patch that deletes a file changes the tree as much as one that edits it.
        remove)
            printf 'The version file goes.\n\n--- a/modules/version.txt\n+++ /dev/null\n@@ -1 +0,0 @@\n-%s\n' \
                "$upstream" > "$dir/checkout/scripts/juce-patches/version.patch" ;;
        # A setup that drops gui.patch, stopped between the two renames of the tree: the old
        # tree moved aside, the new one not yet in its place. The case's run finishes the job.
        stopped-between)
            rm "$dir/checkout/scripts/juce-patches/gui.patch"
            stop_setup "$dir" "$dir/cache/juce.old" "juce.old juce.tmp" ;;
        # A setup after an edit of core.patch, stopped right after the new tree took its place.
        stopped-after)
            alter "$dir" patch
            stop_setup "$dir" "$dir/cache/juce" "juce juce.old" ;;
        # An unpack due on a full disk, with the mirror out of reach: setup fails, says the disk
        # was full, and keeps the package and the tree. The case's own run then has room again
        # and unpacks the kept package, with nothing fetched.
        full)
            alter "$dir" patch
            mv "$dir/cache" "$dir/cache.before"
            mkdir "$dir/cache"
            if ! mount -t tmpfs -o size=8m tmpfs "$dir/cache" 2> "$dir/mount.log"; then
                skipped="cannot mount a small tmpfs here: $(head -n 1 "$dir/mount.log")"
                rmdir "$dir/cache" && mv "$dir/cache.before" "$dir/cache"
                return
            fi
            mounted="$dir/cache"
            cp -a "$dir/cache.before"/. "$dir/cache"/
            cat /dev/zero > "$dir/cache/filler" 2> /dev/null || true
            package_of "$dir/cache/juce-src" > "$dir/package.before"
            STUB_OFFLINE=1 run_setup "$dir" "$dir/full"
            rm "$dir/cache/filler"
            kept_after_failure "$dir" full 'no new source package .* arrived.*No space left on device'
            sed 's/^/    full disk | /' "$dir/full" > "$dir/log.before" ;;
        # An unpack due, the kept package cut short and the mirror's damaged as well: setup
        # fetches once, fails saying that the package arrived and did not unpack, and keeps what
        # it had. The case's own run then fetches a whole one.
        damaged-too)
            alter "$dir" patch
            truncate_half "$dir/cache/juce-src/juce_$upstream.orig.tar.xz"
            package_of "$dir/cache/juce-src" > "$dir/package.before"
            STUB_DAMAGED=1 run_setup "$dir" "$dir/damaged"
            kept_after_failure "$dir" damaged 'arrived and did not unpack'
            [ "$(wc -l < "$dir/fetches")" = 1 ] || problems+=("the damaged setup fetched $(wc -l < "$dir/fetches") times, not once")
            : > "$dir/fetches"
            sed 's/^/    damaged | /' "$dir/damaged" > "$dir/log.before" ;;
        # A tree moved aside whose deletion was cut short (a file gone, its stamp still there),
        # with none in its place; a setup stopped right after it puts it back. The case's run
        # must not trust the tree by its stamp.
        half-gone)
            mv "$dir/cache/juce" "$dir/cache/juce.old"
            rm "$dir/cache/juce.old/modules/core.cpp"
            stop_setup "$dir" "$dir/cache/juce" "juce" ;;
    esac
}

printf '%-20s %-12s %-9s %-38s %-10s %s\n' case fetched unpacked "new times" pluginval result
for entry in "${cases[@]}"; do
    IFS='|' read -r name change fetches unpacks fresh pluginval <<< "$entry"
    dir="$scratch/case-${name// /-}"
    cp -a "$base" "$dir"
    problems=()
    skipped=
    alter "$dir" "$change"
    if [ -n "$skipped" ]; then
        printf '%-20s skipped: %s\n' "$name" "$skipped"
        continue
    fi
    run_setup "$dir" "$dir/log"
    [ "$(cat "$dir/log.status")" = 0 ] || problems+=("setup failed")
    got_fetches="$(paste -sd ' ' "$dir/fetches")"
    [ "$got_fetches" = "$fetches" ] || problems+=("fetched '${got_fetches}', expected '${fetches}'")
    # Every unpack applies the patches again.
    got_unpacks=no
    grep -q '^setup: applied ' "$dir/log" && got_unpacks=yes
    [ "$got_unpacks" = "$unpacks" ] || problems+=("unpacked: $got_unpacks, expected $unpacks")
    # Every file keeps its time but the named ones, whose text changed.
    got_fresh="$(times_of "$dir/cache/juce" | join -a 1 - "$base/times" |
        awk '$2 != $3 { print $1 }' | paste -sd ' ')"
    [ "$got_fresh" = "$fresh" ] || problems+=("new times on '${got_fresh}', expected '${fresh}'")
    got_pluginval=kept
    [ -d "$dir/cache/pluginval-build" ] || got_pluginval=dropped
    [ "$got_pluginval" = "$pluginval" ] || problems+=("pluginval build $got_pluginval, expected $pluginval")
    case "$change" in
        version) grep -qx "${version_next%-*}" "$dir/cache/juce/modules/version.txt" ||
            problems+=("the tree is not the new version's") ;;
        patch | full | damaged-too) grep -q 'return 3;' "$dir/cache/juce/modules/core.cpp" ||
            problems+=("the edited patch is not in the tree") ;;
        remove) [ ! -e "$dir/cache/juce/modules/version.txt" ] || problems+=("the removed file is in the tree") ;;
        stopped-after) grep -q 'return 3;' "$dir/cache/juce/modules/core.cpp" ||
            problems+=("the edited patch is not in the tree") ;;
        stopped-between) grep -q 'return 100;' "$dir/cache/juce/modules/gui.cpp" ||
            problems+=("the dropped patch is in the tree") ;;
        half-gone) grep -q 'noexcept { return 2; }' "$dir/cache/juce/modules/core.cpp" 2> /dev/null ||
            problems+=("the tree lacks the patched file its deletion took") ;;
    esac
    # Nothing of a swap is left beside the folders.
    leftovers="$(cd "$dir/cache" && find . -maxdepth 1 -name 'juce*.old' -o -maxdepth 1 -name 'juce*.tmp' | sort | paste -sd ' ')"
    [ -z "$leftovers" ] || problems+=("left beside the folders: $leftovers")
    # A rerun finds everything in place.
    times_of "$dir/cache/juce" > "$dir/times"
    : > "$dir/fetches"
    run_setup "$dir" "$dir/rerun"
    if [ "$(cat "$dir/rerun.status")" != 0 ] || [ -s "$dir/fetches" ] || grep -q '^setup: applied ' "$dir/rerun" ||
        ! times_of "$dir/cache/juce" | cmp -s - "$dir/times"; then
        problems+=("a rerun did not leave everything as it was")
    fi
    result=ok
    [ "${#problems[@]}" -eq 0 ] || result="FAIL: $(printf '%s; ' "${problems[@]}")"
    printf '%-20s %-12s %-9s %-38s %-10s %s\n' "$name" "${got_fetches:--}" "$got_unpacks" "${got_fresh:--}" "$got_pluginval" "$result"
    if [ "${#problems[@]}" -ne 0 ]; then
        failed=1
        [ ! -f "$dir/log.before" ] || cat "$dir/log.before"
        sed 's/^/    | /' "$dir/log"
    fi
done

# ---- no package kept ------------------------------------------------------------
# A fresh cache holds no package: a fetch that brings none, or one that does not unpack, fails
# saying which, and says nothing of a kept one. Nothing is left in the cache's framework places.
for way in offline damaged; do
    dir="$scratch/case-no-package-$way"
    mkdir -p "$dir"
    cp -a "$checkout" "$dir/checkout"
    fresh_cache "$dir/cache"
    : > "$dir/fetches"
    if [ "$way" = offline ]; then
        STUB_OFFLINE=1 run_setup "$dir" "$dir/log"
        expected="setup: no new source package of JUCE $version_now arrived (above)"
    else
        STUB_DAMAGED=1 run_setup "$dir" "$dir/log"
        expected="setup: a new source package of JUCE $version_now arrived and did not unpack (above)"
    fi
    last="$(grep '^setup: ' "$dir/log" | tail -n 1)"
    left="$(cd "$dir/cache" && find . -maxdepth 1 -name 'juce*' -printf '%P\n' | sort | paste -sd ' ')"
    if [ "$(cat "$dir/log.status")" != 0 ] && [ "$last" = "$expected" ] && ! grep -q 'kept one' "$dir/log" && [ -z "$left" ]; then
        echo "no package kept, $way: failed saying so"
    else
        fail "no package kept, $way: status $(cat "$dir/log.status"), left '$left', said last: $last"
        echo "    expected: $expected"
        sed 's/^/    | /' "$dir/log"
    fi
done

# ---- two setups on one cache ---------------------------------------------------
# The second starts while the first downloads, and both must succeed, with one download.
dir="$scratch/case-two-at-once"
mkdir -p "$dir"
cp -a "$checkout" "$dir/checkout"
fresh_cache "$dir/cache"
: > "$dir/fetches"
export STUB_GATE="$dir/downloaded"
wait_until() {
    local _
    for _ in $(seq 400); do
        "$@" && return 0
        sleep 0.05
    done
    return 1
}
# shellcheck disable=SC2317 # called through wait_until
first_downloads() { [ -s "$dir/fetches" ]; }
# The second either waits for the first or, unguarded, begins a download of its own.
# shellcheck disable=SC2317
second_waits_or_goes_on() {
    grep -q "waiting for another setup" "$dir/second" 2> /dev/null || [ "$(wc -l < "$dir/fetches")" -ge 2 ] ||
        [ -f "$dir/second.status" ]
}
run_setup "$dir" "$dir/first" &
wait_until first_downloads || fail "two at once: the first setup never began its download"
run_setup "$dir" "$dir/second" &
wait_until second_waits_or_goes_on || fail "two at once: the second setup neither waited nor went on"
touch "$STUB_GATE"
wait
unset STUB_GATE
statuses="$(cat "$dir/first.status" "$dir/second.status" | paste -sd ' ')"
downloads="$(wc -l < "$dir/fetches")"
if [ "$statuses" = "0 0" ] && [ "$downloads" = 1 ] && [ -f "$dir/cache/juce/CMakeLists.txt" ] &&
    grep -q "waiting for another setup" "$dir/second"; then
    echo "two setups at once: both succeeded, one download, the second waited"
else
    fail "two setups at once: exit statuses $statuses, downloads $downloads"
    sed 's/^/    first | /' "$dir/first"
    sed 's/^/    second | /' "$dir/second"
fi

exit "$failed"
