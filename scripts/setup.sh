#!/usr/bin/env bash
# Installs everything the build and the tests need on a fresh Debian 12 machine.
# Run as root. Idempotent: a rerun on a prepared machine takes a few seconds, longer when the
# framework's version or one of our patches to it changed.
#
# JUCE 8 and the VST3 SDK come from Debian's source packages of the next
# release, unpacked into a cache folder outside git. The system's own apt
# sources are never touched: a private apt configuration holds the one
# deb-src line, and the mirror is read from the machine's own configuration.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cache="${ZOLVAN_DEPS:-${XDG_CACHE_HOME:-$HOME/.cache}/zolvan-deps}"
mkdir -p "$cache"

JUCE_VERSION="8.0.6+ds-2"
VST3_VERSION="3.7.10.14+~4.13.3-4"

packages=(
    build-essential cmake ninja-build ccache pkg-config dpkg-dev
    libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxext-dev
    libxinerama-dev libxrandr-dev libxcursor-dev libgl-dev zlib1g-dev
    libjpeg-dev libpng-dev libcurl4-openssl-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    libsndfile1-dev sndfile-programs
    xvfb xauth python3
    ardour
)

# shellcheck source=packages.sh
source "$here/scripts/packages.sh"
install_missing_packages setup "${packages[@]}"

# ---- private apt configuration for the trixie source packages -------------
mirror_uri() {
    local f
    for f in /etc/apt/sources.list.d/debian.sources /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        local uri
        uri="$(awk '/^URIs:/ { print $2; exit }' "$f")"
        if [ -n "$uri" ]; then echo "$uri"; return; fi
    done
    awk '/^deb / { print $2; exit }' /etc/apt/sources.list 2>/dev/null
}

apt_private() {
    local dir="$cache/apt"
    mkdir -p "$dir/lists/partial" "$dir/cache/archives/partial"
    if [ ! -s "$dir/sources.list" ]; then
        local uri
        uri="$(mirror_uri)"
        [ -n "$uri" ] || { echo "setup: no Debian mirror found in the apt configuration" >&2; return 1; }
        echo "deb-src $uri trixie main" > "$dir/sources.list" || return
    fi
    apt_opts=(-o "Dir::Etc::sourcelist=$dir/sources.list" -o "Dir::Etc::sourceparts=/dev/null"
              -o "Dir::State::Lists=$dir/lists" -o "Dir::Cache=$dir/cache")
    if [ ! -f "$dir/.updated" ]; then
        apt_update_waiting "${apt_opts[@]}" || return
        touch "$dir/.updated"
    fi
}

# ---- one setup at a time ----------------------------------------------------
# Two checkouts may share the cache, or CI run beside a developer's build. Each section below
# fills a scratch folder of the cache and then replaces the old one: two setups at once would
# pull those folders from under each other, so the second waits for the first. A build that
# compiles against the framework tree while a setup replaces it is not held off by this.
exec {cache_lock}> "$cache/setup.lock"
if ! flock -n "$cache_lock"; then
    echo "setup: waiting for another setup to finish with $cache"
    flock "$cache_lock"
fi

# ---- JUCE 8 ----------------------------------------------------------------
# The tree is Debian's source package unpacked, with our fixes to the framework applied.
# A stamp in the tree names the version and the fixes it holds; when either changes (the
# version, or a patch added, removed or edited), the tree is unpacked afresh from the source
# package kept in the cache and all of them are applied again, since a changed patch fits
# neither the old tree nor one with its old version undone.
juce_dir="$cache/juce"
juce_src="$cache/juce-src"
juce_dsc="$juce_src/juce_$JUCE_VERSION.dsc"
juce_stamp_file="$juce_dir/.zolvan-patches"
shopt -s nullglob
juce_patches=("$here"/scripts/juce-patches/*.patch)
shopt -u nullglob
# Of a patch, the stamp takes what patch reads: its text from the first line of diff on (all
# of it where there is none). The lines above say what the patch mends; editing them changes no
# file of the tree, so it unpacks nothing.
diff_text() {
    awk '{ line[NR] = $0 } ! from && /^(diff |--- |\*\*\* )/ { from = NR }
         END { for (i = from ? from : 1; i <= NR; i++) print line[i] }' "$1"
}
juce_stamp="$(
    echo "juce $JUCE_VERSION"
    for juce_patch in "${juce_patches[@]}"; do
        echo "$(basename "$juce_patch") $(diff_text "$juce_patch" | sha256sum | cut -d ' ' -f 1)"
    done
)"

# Puts the folder $1.tmp in the place of $1 with two renames. A run stopped between them leaves
# $1.old and no $1; the next run puts $1.old back before it looks at anything, and deletes what
# a stopped run left beside the folder.
swap_in() {
    rm -rf "$1.old"
    if [ -d "$1" ]; then mv -T "$1" "$1.old"; fi
    mv -T "$1.tmp" "$1"
    rm -rf "$1.old"
}
# A tree put back loses its stamp, so that it is unpacked afresh all the same (a deletion of it
# may have been cut short): it serves to date the files of the new one. The stamp goes first: a
# run stopped right after the rename would leave a tree trusted by its stamp.
for folder in "$juce_src" "$juce_dir"; do
    if [ ! -e "$folder" ] && [ -d "$folder.old" ]; then
        echo "setup: an earlier setup was stopped while it replaced $folder: the old one is put back"
        [ "$folder" != "$juce_dir" ] || rm -f "$juce_dir.old/$(basename "$juce_stamp_file")"
        mv "$folder.old" "$folder"
    fi
    rm -rf "$folder.old" "$folder.tmp"
done

# The source package is fetched into a scratch folder ($juce_src.tmp); it takes the kept one's
# place only once it has unpacked. Fails with apt's message when nothing arrives.
juce_fetch() {
    apt_private || return
    rm -rf "$juce_src.tmp" && mkdir -p "$juce_src.tmp" || return
    # An unpack of old left the upstream tarball beside the tree: apt checks it and
    # fetches only what is missing or does not match.
    local tarball
    for tarball in "$cache"/juce_*.orig.tar.*; do
        if [ -f "$tarball" ]; then
            ln -f "$tarball" "$juce_src.tmp"/ 2> /dev/null || cp "$tarball" "$juce_src.tmp"/ || return
        fi
    done
    (cd "$juce_src.tmp" && apt-get "${apt_opts[@]}" source --download-only "juce=$JUCE_VERSION")
}

# Unpacks the source package whose .dsc is $1 into $juce_dir.tmp. dpkg-source checks every file
# of the package against the sizes and checksums in its .dsc, so a tarball cut short or missing
# is told apart from a good one. Its messages (among them that it cannot check the signature
# without the Debian developers' keys; apt checked the .dsc when it fetched it) are shown, and
# kept in juce_messages, only when it fails.
juce_messages=
juce_unpack() {
    local status=0
    rm -rf "$juce_dir.tmp"
    juce_messages="$(dpkg-source --no-copy -x "$1" "$juce_dir.tmp" 2>&1)" || status=$?
    if [ "$status" -ne 0 ]; then
        printf '%s\n' "$juce_messages" >&2
        rm -rf "$juce_dir.tmp"
    fi
    return "$status"
}

# A build folder compiled against the old tree judges by modification times: a file whose
# text changed must look new, even where the tarball dates it long ago, and one whose text
# did not keeps its old time, so that nothing else is compiled again. One pass over both
# trees, in Debian's own python3 (from the list above) whatever else PATH offers; it prints
# how many files were changed, added or removed.
carry_unchanged_times() {
    /usr/bin/python3 - "$1" "$2" "$(basename "$juce_stamp_file")" << 'EOF_PY'
import os
import sys

old, new, stamp = sys.argv[1:4]

def regular_files(top):
    found = set()
    for folder, _, names in os.walk(top):
        for name in names:
            path = os.path.join(folder, name)
            if os.path.isfile(path) and not os.path.islink(path):
                found.add(os.path.relpath(path, top))
    found.discard(stamp)
    return found

def text(path):
    with open(path, "rb") as f:
        return f.read()

old_files, new_files = regular_files(old), regular_files(new)
differences = len(old_files - new_files)
for name in new_files:
    before, after = os.path.join(old, name), os.path.join(new, name)
    if name in old_files and os.path.getsize(before) == os.path.getsize(after) and text(before) == text(after):
        kept = os.stat(before)
        os.utime(after, ns=(kept.st_atime_ns, kept.st_mtime_ns))
    else:
        os.utime(after)
        differences += 1
print(differences)
EOF_PY
}

if [ ! -f "$juce_dir/CMakeLists.txt" ] || [ "$(cat "$juce_stamp_file" 2> /dev/null)" != "$juce_stamp" ]; then
    echo "setup: unpacking JUCE $JUCE_VERSION"
    # A kept package that does not unpack may be damaged, or the disk full: it stays until a new
    # one has arrived and unpacked. A failure says whether one arrived, and its last word is
    # what failed first (the fetch's failure would hide a full disk).
    first_error=
    if [ ! -f "$juce_dsc" ] || ! juce_unpack "$juce_dsc"; then
        if [ -f "$juce_dsc" ]; then
            first_error="$(printf '%s\n' "$juce_messages" | grep -v -m 1 '^dpkg-source: \(info\|warning\): ' || true)"
            echo "setup: the kept source package of JUCE $JUCE_VERSION did not unpack: fetching it again"
        fi
        fetched=no
        if ! { juce_fetch && fetched=yes && juce_unpack "$juce_src.tmp/$(basename "$juce_dsc")"; }; then
            rm -rf "$juce_src.tmp"
            if [ "$fetched" = yes ]; then
                what="a new source package of JUCE $JUCE_VERSION arrived and did not unpack (above)"
            else
                what="no new source package of JUCE $JUCE_VERSION arrived (above)"
            fi
            if [ -n "$first_error" ]; then
                echo "setup: $what; the kept one stays in $juce_src. It did not unpack: $first_error" >&2
            else
                echo "setup: $what" >&2
            fi
            exit 1
        fi
        swap_in "$juce_src"
        rm -f "$cache"/juce_*.orig.tar.*
    fi
    for juce_patch in "${juce_patches[@]}"; do
        patch -d "$juce_dir.tmp" -p1 -s -f < "$juce_patch"
        echo "setup: applied $(basename "$juce_patch")"
    done
    differences=all
    if [ -d "$juce_dir" ]; then
        differences="$(carry_unchanged_times "$juce_dir" "$juce_dir.tmp")"
        echo "setup: files of the framework changed, added or removed: $differences"
    fi
    # pluginval is built against this tree once and then reused: it is built afresh when the
    # tree's text changed. It goes before the swap: a run stopped after the swap finds the tree
    # in place and would keep it.
    [ "$differences" = 0 ] || rm -rf "$cache/pluginval-build"
    echo "$juce_stamp" > "$juce_dir.tmp/.zolvan-patches"
    # The new tree takes the old one's place at once; deleting the old one takes longer.
    swap_in "$juce_dir"
fi

# ---- Steinberg VST3 SDK (for its validator and hosting code) ---------------
sdk_dir="$cache/vst3sdk"
if [ ! -f "$sdk_dir/CMakeLists.txt" ]; then
    apt_private
    work="$cache/vst3sdk-src"
    rm -rf "$work" && mkdir -p "$work"
    # The mirror lacks the .dsc of this version: the tarballs arrive, then apt
    # reports an error. Judge by the tarballs, not by the exit code.
    (cd "$work" && apt-get "${apt_opts[@]}" source --download-only "vst3sdk=$VST3_VERSION" > /dev/null 2>&1) || true
    main_tar="$(ls "$work"/vst3sdk_*.orig.tar.* 2>/dev/null | head -n 1)"
    [ -n "$main_tar" ] || { echo "setup: VST3 SDK tarballs were not fetched" >&2; exit 1; }
    rm -rf "$sdk_dir.tmp" && mkdir -p "$sdk_dir.tmp"
    tar -xf "$main_tar" -C "$sdk_dir.tmp" --strip-components=1
    for component in base cmake pluginterfaces public-sdk vstgui4; do
        tarball="$(ls "$work"/vst3sdk_*.orig-"$component".tar.* 2>/dev/null | head -n 1)"
        [ -n "$tarball" ] || { echo "setup: VST3 SDK component $component missing" >&2; exit 1; }
        target="$component"
        [ "$component" = "public-sdk" ] && target="public.sdk"
        rm -rf "$sdk_dir.tmp/$target" && mkdir -p "$sdk_dir.tmp/$target"
        tar -xf "$tarball" -C "$sdk_dir.tmp/$target" --strip-components=1
    done
    # The other hosting samples need gtkmm; only the validator is wanted.
    echo 'add_subdirectory(validator)' > "$sdk_dir.tmp/public.sdk/samples/vst-hosting/CMakeLists.txt"
    mv "$sdk_dir.tmp" "$sdk_dir"
    rm -rf "$work"
fi

validator="$cache/vst3sdk-build/bin/Release/validator"
if [ ! -x "$validator" ]; then
    cmake -S "$sdk_dir" -B "$cache/vst3sdk-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DSMTG_ENABLE_VST3_PLUGIN_EXAMPLES=OFF -DSMTG_ENABLE_VST3_HOSTING_EXAMPLES=ON \
        -DSMTG_ADD_VSTGUI=OFF -DSMTG_ENABLE_VSTGUI_SUPPORT=OFF -DSMTG_RUN_VST_VALIDATOR=OFF \
        -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache > /dev/null
    cmake --build "$cache/vst3sdk-build" --target validator
fi

echo "setup: ready (JUCE in $juce_dir, VST3 SDK in $sdk_dir)"
