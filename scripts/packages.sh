# shellcheck shell=bash
# Sourced by the setup scripts: installs those of the given Debian packages that
# are not installed yet (first argument: the label for the message).
#
# Another package manager may hold Debian's locks when these run, as on a fresh machine
# whose own upgrades are still going: updates and installs wait for it, up to
# apt_lock_seconds, rather than fail at once.
apt_lock_seconds=900

# apt-get update with the given options, tried again while another package manager holds the
# package lists: apt waits for the package system's lock (DPkg::Lock::Timeout), but an update
# takes the lists' lock without waiting. Its messages in English, so that the lock is told apart.
# shellcheck disable=SC2120 # setup.sh passes the options of its private sources
apt_update_waiting() {
    local output status waited=0
    while true; do
        status=0
        output="$(LC_ALL=C apt-get -qq "$@" update 2>&1)" || status=$?
        if [ "$status" -eq 0 ] || [[ "$output" != *"Could not get lock"* ]] || [ "$waited" -ge "$apt_lock_seconds" ]; then
            break
        fi
        [ "$waited" -gt 0 ] || echo "waiting for another package manager: ${output%%$'\n'*}"
        sleep 5
        waited=$((waited + 5))
    done
    [ -z "$output" ] || printf '%s\n' "$output" >&2
    return "$status"
}

# apt-get install with the given arguments, waiting for the package system's lock. Of its
# report only the first line that says it waits is shown, so that a wait is not taken for a hang.
apt_install_waiting() {
    apt-get -q -o DPkg::Lock::Timeout="$apt_lock_seconds" install "$@" |
        awk '/^Waiting for cache lock/ && ! said { print; fflush(); said = 1 }'
    return "${PIPESTATUS[0]}"
}

install_missing_packages() {
    local label="$1" p
    shift
    # One query for the whole list: a rerun asks about every package, and a process or two for
    # each of them took seconds on a busy machine. A package dpkg has never heard of is missing.
    local name status missing=()
    local -A installed=()
    while read -r name status; do
        [ "$status" != "install ok installed" ] || installed[$name]=1
    done < <(dpkg-query -W -f='${Package} ${Status}\n' "$@" 2>/dev/null || true)
    for p in "$@"; do
        [ -n "${installed[$p]:-}" ] || missing+=("$p")
    done
    [ "${#missing[@]}" -gt 0 ] || return 0
    echo "$label: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt_update_waiting
    apt_install_waiting -y --no-install-recommends "${missing[@]}"
}
