#!/usr/bin/env bash
# Smoke test of the real executable: starts morvane on a virtual X server through the xcb platform
# plugin and waits until its top-level window titled "Morvane" is mapped. Catches a missing platform
# plugin, shared library or resource, and a crash during start-up, which the offscreen widget tests
# cannot see.
#
#   window_smoke.sh <path to morvane>
#
# Needs xvfb-run (xvfb, xauth) and xwininfo (x11-utils). The program runs with a throw-away HOME and
# XDG folders, so the user's settings store is never read or written. MORVANE_SMOKE_TIMEOUT sets the
# number of seconds to wait for the window (default 20).
set -u

timeout_s=${MORVANE_SMOKE_TIMEOUT:-20}
title=Morvane

fail() {
    echo "window_smoke: FAIL: $*" >&2
    exit 1
}

# Whether process $1 is still running (a zombie counts as ended).
alive() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
    stat=${stat##*) }
    [ "${stat:0:1}" != Z ]
}

# Runs on the virtual display that xvfb-run set up.
inside() {
    local exe=$1 pid_file=$2 rc win_id
    # Globals, not locals: the EXIT trap may run after this function has returned.
    work='' app_pid=''
    echo $$ >"$pid_file"
    work=$(mktemp -d "${TMPDIR:-/tmp}/morvane-smoke.XXXXXX") || fail "cannot create a temporary folder"

    # shellcheck disable=SC2317  # called through the trap
    cleanup() {
        if [ -n "$app_pid" ] && alive "$app_pid"; then
            kill -TERM "$app_pid" 2>/dev/null
            for _ in $(seq 1 30); do
                alive "$app_pid" || break
                sleep 0.1
            done
            alive "$app_pid" && kill -KILL "$app_pid" 2>/dev/null
        fi
        [ -n "$app_pid" ] && wait "$app_pid" 2>/dev/null
        if [ -n "$work" ]; then rm -rf "$work"; fi
    }
    trap cleanup EXIT
    trap 'exit 130' INT TERM HUP

    mkdir -p "$work/home" "$work/config" "$work/data" "$work/cache" "$work/runtime"
    chmod 700 "$work/runtime"

    # xvfb-run may hand over a display whose server failed to start (a race with another X server
    # going down on the same number); tell the caller to try again in that case.
    SECONDS=0
    until xwininfo -root >/dev/null 2>&1; do
        if [ "$SECONDS" -ge 5 ]; then
            echo "window_smoke: display $DISPLAY is not usable" >&2
            exit 75
        fi
        sleep 0.2
    done

    # Resources are looked up relative to the working folder: run from the source tree.
    cd "$(dirname "$0")/../.." || fail "cannot enter the source tree"

    env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM_PLUGIN_PATH \
        HOME="$work/home" \
        XDG_CONFIG_HOME="$work/config" \
        XDG_DATA_HOME="$work/data" \
        XDG_CACHE_HOME="$work/cache" \
        XDG_RUNTIME_DIR="$work/runtime" \
        QT_QPA_PLATFORM=xcb \
        "$exe" >"$work/stdout" 2>"$work/stderr" </dev/null &
    app_pid=$!

    show_output() {
        if [ -s "$work/stderr" ]; then
            echo "---- morvane stderr ----" >&2
            cat "$work/stderr" >&2
            echo "------------------------" >&2
        else
            echo "(morvane wrote nothing to stderr)" >&2
        fi
    }

    SECONDS=0
    while :; do
        if ! alive "$app_pid"; then
            wait "$app_pid"
            rc=$?
            app_pid=''
            if ! xwininfo -root >/dev/null 2>&1; then
                echo "window_smoke: the virtual X server went away under morvane" >&2
                exit 75
            fi
            # Seen on a loaded machine: the server answers xwininfo, yet refuses morvane's connection
            # a moment later. That is the display's fault, not the program's: try a fresh server.
            if grep -q 'could not connect to display' "$work/stderr" 2>/dev/null; then
                show_output
                echo "window_smoke: morvane could not connect to $DISPLAY" >&2
                exit 75
            fi
            show_output
            fail "morvane exited with code $rc after ${SECONDS}s, before a window titled \"$title\" appeared"
        fi

        # Without a window manager the top-level windows are the direct children of the root window.
        win_id=$(xwininfo -root -children 2>/dev/null |
            awk -v want="\"$title\":" '$2 == want { print $1; exit }')
        if [ -n "$win_id" ] && xwininfo -id "$win_id" 2>/dev/null | grep -q 'Map State: IsViewable'; then
            # Still running a moment after showing its window: no crash on the first events.
            sleep 1
            if ! alive "$app_pid"; then
                wait "$app_pid"
                rc=$?
                app_pid=''
                show_output
                fail "morvane showed its window, then exited with code $rc"
            fi
            xwininfo -id "$win_id" | awk '/Width:|Height:/ { printf "%s %s  ", $1, $2 } END { print "" }'
            echo "window_smoke: OK: window \"$title\" ($win_id) is shown after ${SECONDS}s"
            exit 0
        fi

        if [ "$SECONDS" -ge "$timeout_s" ]; then
            echo "Top-level windows on the display:" >&2
            xwininfo -root -children 2>&1 | sed -n '/child/,$p' >&2
            show_output
            fail "no window titled \"$title\" appeared within ${timeout_s}s"
        fi
        sleep 0.2
    done
}

if [ "${1:-}" = "--inside" ]; then
    inside "$2" "$3"
    exit $?
fi

[ $# -eq 1 ] || {
    echo "usage: $0 <path to morvane>" >&2
    exit 2
}
exe=$(realpath -e -- "$1" 2>/dev/null) || fail "no such file: $1"
if [ ! -f "$exe" ] || [ ! -x "$exe" ]; then
    fail "not an executable file: $1"
fi
for tool in xvfb-run xauth Xvfb xwininfo; do
    command -v "$tool" >/dev/null 2>&1 || fail "$tool not found (Debian packages: xvfb xauth x11-utils)"
done

# xvfb-run, its X server, this script's inner half and morvane share one process group. An
# interrupted run (ctest time-out, Ctrl+C) first stops the inner half, which ends morvane, so that
# xvfb-run shuts its server down and tidies up; whatever is left after that is killed.
ctl=$(mktemp -d "${TMPDIR:-/tmp}/morvane-smoke-ctl.XXXXXX") || fail "cannot create a temporary folder"
group=''
# shellcheck disable=SC2317  # called through the trap
stop_all() {
    if [ -n "$group" ]; then
        [ -s "$ctl/inner.pid" ] && kill -TERM "$(cat "$ctl/inner.pid")" 2>/dev/null
        for _ in $(seq 1 50); do
            kill -0 -- "-$group" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL -- "-$group" 2>/dev/null
    fi
    rm -rf "$ctl"
    exit 130
}
trap stop_all INT TERM HUP

for attempt in 1 2 3; do
    rm -f "$ctl/inner.pid"
    setsid xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" --inside "$exe" "$ctl/inner.pid" &
    group=$!
    wait "$group"
    rc=$?
    group=''
    if [ "$rc" -ne 75 ]; then
        rm -rf "$ctl"
        exit "$rc"
    fi
    echo "window_smoke: attempt $attempt: no usable virtual X server, retrying" >&2
    sleep 2
done
rm -rf "$ctl"
fail "could not start a usable virtual X server"
