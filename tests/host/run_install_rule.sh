#!/usr/bin/env bash
# The install rule (cmake/ZolvanInstall.cmake) over a table of the ways `cmake --install` is run:
# root or a normal user, HOME set or not, DESTDIR or none, no --prefix, the configured prefix or
# another, the folder named at configure time; every install under a umask of 077, and every one
# done twice, with a file the bundle does not have dropped into the installed copy between. Each
# row checks where the bundle lands, that it is exactly the built one, and the modes of the folders
# the install made, of the folders that were there before, and of the bundle's files.
# The rule runs in a small project of its own, with the built bundle copied in: a configure of the
# whole tree would build the framework's helper tool again, for minutes. The bundle's path, the
# folder named at configure time and the other prefix carry a quote, a semicolon, spaces, ${...}
# and $ENV{...}, which the rule must take as they are; the configured prefix only what CMake's own
# install script, which holds it in quotes unescaped, takes: a space and a semicolon. Rows of their
# own name the folder or the prefix with $<...> or with ]==], and DESTDIR holds both: each must
# stay the characters it is.
# An install that leads, through links or DESTDIR, onto the built bundle or into it must stop and
# change nothing; after every row the built bundle must still be exactly the built one.
# A normal user is uid 65534 (setpriv); run by anyone but root, the rows of the caller's own kind
# run as the caller and the root rows are skipped.
# Arguments: the rule file and the built bundle.
set -euo pipefail
# Absolute, as the small project includes the rule from its own folder.
rule="$(realpath "$1")"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
# Compared against a copy taken now, so that a build finishing meanwhile is no fault of the rule.
built="$work/built/$(basename "$2")"
mkdir "$work/built" && cp -r "$2" "$built"
odd='q"x $ENV{USER} ${x};y'
source_dir="$work/project" sandbox="$work/sandbox"
root=0
[ "$(id -u)" = 0 ] && root=1
# The copy of the built bundle sits in a prefix's lib/vst3, owned by whoever runs the user rows,
# so that an install onto it through a prefix can be tried, and could delete it.
own="$work/bundle $odd"
bundle="$own/lib/vst3/$(basename "$built")"
copy_bundle() {
    rm -rf "$own"
    mkdir -p "$own/lib/vst3"
    cp -r "$built" "$own/lib/vst3/"
    # Group-writable, as a build under umask 002 leaves it: the installed copy must not be.
    chmod -R a+rX,g+w "$bundle"
    [ "$root" = 0 ] || chown -R 65534:65534 "$own"
}
mkdir -p "$source_dir" "$work/no-id"
copy_bundle
cat > "$source_dir/CMakeLists.txt" << 'EOF'
cmake_minimum_required(VERSION 3.22)
project(ZolvanInstallRule LANGUAGES NONE)
include("${ZOLVAN_RULE}")
zolvan_install_vst3("${ZOLVAN_BUNDLE}")
EOF
printf '#!/bin/sh\necho "id: cannot find name for user ID" >&2\nexit 1\n' > "$work/no-id/id"
chmod 755 "$work/no-id/id"

genex='$<1:y>' bracket=']==]'
prefix="$sandbox/prefix a;b" other="$sandbox/other $odd" home="$sandbox/home"
stage="$sandbox/stage $odd $genex $bracket" override="$sandbox/vst3 $odd"
configure() { # build folder, then -D options
    local build="$1"
    shift
    # Typed, so that CMake takes a value with a semicolon for one path, not a list to make absolute.
    cmake -S "$source_dir" -B "$build" -G Ninja -DZOLVAN_RULE="$rule" -DZOLVAN_BUNDLE="$bundle" \
        -DCMAKE_INSTALL_PREFIX:PATH="$prefix" "$@" > "$work/configure.log" 2>&1 || { cat "$work/configure.log"; exit 1; }
    # Whoever installs writes the build's install manifest.
    chmod 777 "$build"
}
configure "$work/build"
configure "$work/build-override" -DZOLVAN_VST3_INSTALL_DIR:PATH="$override"
configure "$work/build-own" -DZOLVAN_VST3_INSTALL_DIR:PATH="$own/lib/vst3"
configure "$work/build-inside" -DZOLVAN_VST3_INSTALL_DIR:PATH="$bundle/Contents"
configure "$work/build-genex" -DZOLVAN_VST3_INSTALL_DIR:PATH="$sandbox/vst3 $genex z"
configure "$work/build-bracket" -DZOLVAN_VST3_INSTALL_DIR:PATH="$sandbox/vst3 $bracket z"
configure "$work/build-prefix-genex" -DCMAKE_INSTALL_PREFIX:PATH="$sandbox/prefix $genex"
configure "$work/build-prefix-bracket" -DCMAKE_INSTALL_PREFIX:PATH="$sandbox/prefix $bracket"

# Links made in the sandbox before a row's install: to the prefix holding the built bundle, to its
# lib/vst3 from the configured prefix's place under a stage, and (as a developer may keep one) to
# the built bundle from the other prefix's lib/vst3.
link_prefix() { ln -s "$own" "$sandbox/link-prefix"; }
link_stage() { mkdir -p "$sandbox/link-stage$prefix/lib" && ln -s "$own/lib/vst3" "$sandbox/link-stage$prefix/lib/vst3"; }
link_bundle() { mkdir "$other/lib/vst3" && ln -s "$bundle" "$other/lib/vst3/$(basename "$bundle")"; }

failed=0 rows=0
fail() {
    echo "FAILED: $row: $*"
    [ "$row_failed" = 1 ] || failed=$((failed + 1))
    row_failed=1
}

# The built bundle is never the install's to change; a row that changed it gets a fresh copy back.
check_built() {
    if ! diff -r "$built" "$bundle" > "$work/diff" 2>&1; then
        fail "the built bundle was changed:"
        head -n 5 "$work/diff"
        copy_bundle
    fi
}

# row NAME USER BUILD HOME DESTDIR PREFIX PATH-FIRST EXPECTED [SETUP]
# USER is root or user; HOME, DESTDIR, PREFIX and PATH-FIRST are empty for none. EXPECTED is the
# folder the bundle must land in, or "fails: <pattern>" for an install that must stop and say why.
# SETUP names a function that adds to the sandbox before the install.
row() {
    row="$1" row_failed=0
    local who="$2" build="$3" home_dir="$4" destdir="$5" prefix_arg="$6" path_first="$7" expected="$8" setup="${9:-}"
    if [ "$who" = root ] && [ "$root" = 0 ]; then
        echo "skipped (needs root): $row"
        return
    fi
    rows=$((rows + 1))
    rm -rf "$sandbox" "$build/install_manifest.txt"
    mkdir -m 755 "$sandbox"
    # A home folder is private, and a prefix may already hold a lib folder of its own: neither is
    # the install's to open up.
    mkdir -m 700 "$home"
    mkdir -p "$other" && mkdir -m 750 "$other/lib"
    [ -z "$setup" ] || "$setup"
    [ "$who" = user ] && [ "$root" = 1 ] && chown -R 65534:65534 "$sandbox"
    local before="$work/before"
    find "$sandbox" -type d -printf '%m %p\n' > "$before"

    local command=(env -u HOME -u DESTDIR)
    [ -n "$home_dir" ] && command+=("HOME=$home_dir")
    [ -n "$destdir" ] && command+=("DESTDIR=$destdir")
    [ -n "$path_first" ] && command+=("PATH=$path_first:$PATH")
    command+=(cmake --install "$build")
    [ -n "$prefix_arg" ] && command+=(--prefix "$prefix_arg")
    [ "$who" = user ] && [ "$root" = 1 ] && command=(setpriv --reuid=65534 --regid=65534 --clear-groups "${command[@]}")
    local log="$work/install.log" status=0
    (umask 077 && "${command[@]}") > "$log" 2>&1 || status=$?
    check_built
    local landed
    landed="$(find "$sandbox" -name "$(basename "$bundle")" -prune)"
    if [[ "$expected" == "fails: "* ]]; then
        # CMake wraps its messages: the words are matched across lines.
        local said
        said="$(tr -s ' \n' '  ' < "$log" | grep -oE "${expected#fails: }" || true)"
        if [ "$status" = 0 ]; then
            fail "the install should have stopped; it put the bundle into: ${landed:-nothing}"
        elif [ -z "$said" ]; then
            fail "the install stopped without saying /${expected#fails: }/:"
            tail -n 20 "$log"
        elif [ -n "$landed" ]; then
            fail "the install stopped but left: $landed"
        else
            echo "ok: $row: stops, saying \"$said\""
        fi
        return
    fi
    if [ "$status" != 0 ]; then
        fail "the install failed:"
        tail -n 20 "$log"
        return
    fi
    local installed
    installed="$expected/$(basename "$bundle")"
    if [ "$landed" != "$installed" ]; then
        fail "the bundle should land in $expected, not in: ${landed:-nothing}"
        return
    fi
    # A reinstall replaces the bundle: a file the built one lacks does not survive it.
    echo stale > "$installed/Contents/stale.txt"
    (umask 077 && "${command[@]}") > "$log" 2>&1 || { fail "the reinstall failed:"; tail -n 20 "$log"; return; }
    check_built
    diff -r "$bundle" "$installed" > "$work/diff" || { fail "the installed bundle differs from the built one:"; cat "$work/diff"; }

    # Folders made by the install, from the sandbox down to the bundle's own, are 755; those that
    # were there keep their mode.
    local folder="$expected" mode was
    while [ "$folder" != "$sandbox" ]; do
        mode="$(stat -c %a "$folder")"
        was="$(path="$folder" awk 'substr($0, index($0, " ") + 1) == ENVIRON["path"] { print $1 }' "$before")"
        [ "$mode" = "${was:-755}" ] || fail "$folder is $mode, not ${was:-755}"
        folder="$(dirname "$folder")"
    done
    local wrong
    # One -printf after the grouped alternatives: -printf on the last alone would print only its own.
    wrong="$(find "$installed" \( \( -type d ! -perm 755 \) -o \( -type f -name '*.so' ! -perm 755 \) \
        -o \( -type f ! -name '*.so' ! -perm 644 \) \) -printf '%m %p\n')"
    [ -z "$wrong" ] || fail "bundle entries with the wrong mode (folders and the .so 755, files 644): $wrong"
    [ "$row_failed" = 1 ] || echo "ok: $row: $expected"
}

row "root, configured prefix" root "$work/build" "$home" "" "" "" "$prefix/lib/vst3"
row "root without HOME, DESTDIR" root "$work/build" "" "$stage" "" "" "$stage$prefix/lib/vst3"
row "root, another --prefix" root "$work/build" "$home" "" "$other" "" "$other/lib/vst3"
row "root, id -u fails" root "$work/build" "$home" "" "" "$work/no-id" 'fails: `id -u` failed.*-DZOLVAN_VST3_INSTALL_DIR=DIR'
row "user, no --prefix" user "$work/build" "$home" "" "" "" "$home/.vst3"
row "user, the configured prefix as --prefix" user "$work/build" "$home" "" "$prefix" "" "$home/.vst3"
row "user, another --prefix" user "$work/build" "$home" "" "$other" "" "$other/lib/vst3"
row "user, DESTDIR" user "$work/build" "$home" "$stage" "" "" "$stage$prefix/lib/vst3"
row "user without HOME, DESTDIR, another --prefix" user "$work/build" "" "$stage" "$other" "" "$stage$other/lib/vst3"
row "user without HOME" user "$work/build" "" "" "" "" "fails: HOME is not set.*-DZOLVAN_VST3_INSTALL_DIR=DIR"
row "root, folder named at configure time" root "$work/build-override" "$home" "" "" "" "$override"
row "user without HOME, folder named at configure time, DESTDIR" user "$work/build-override" "" "$stage" "$other" "" "$stage$override"
onto='fails: Not installing onto the built bundle.*Nothing was changed.'
row "root, folder named at configure time holds the built bundle" root "$work/build-own" "$home" "" "" "" \
    "$onto Configure the build with another -DZOLVAN_VST3_INSTALL_DIR=DIR"
row "root, folder named at configure time in the built bundle" root "$work/build-inside" "$home" "" "" "" "$onto"
row "user, --prefix through a link to one whose lib/vst3 holds the built bundle" user "$work/build" "$home" "" \
    "$sandbox/link-prefix" "" "$onto Name another folder with --prefix DIR" link_prefix
row "user without HOME, DESTDIR whose prefix folder links to the built bundle's" user "$work/build" "" \
    "$sandbox/link-stage" "" "" "$onto" link_stage
row "user, another --prefix whose bundle is a link to the built one" user "$work/build" "$home" "" "$other" "" \
    "$other/lib/vst3" link_bundle
row "root, folder named at configure time with a generator expression" root "$work/build-genex" "$home" "" "" "" \
    "$sandbox/vst3 $genex z"
row "user, folder named at configure time with a closing bracket, DESTDIR" user "$work/build-bracket" "$home" \
    "$stage" "" "" "$stage$sandbox/vst3 $bracket z"
row "user, configured prefix with a generator expression" user "$work/build-prefix-genex" "$home" "" "" "" "$home/.vst3"
row "root, configured prefix with a closing bracket" root "$work/build-prefix-bracket" "$home" "" "" "" \
    "$sandbox/prefix $bracket/lib/vst3"

echo "$rows rows, $failed failed"
[ "$failed" = 0 ]
