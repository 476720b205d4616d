#!/usr/bin/env bash
# The real program's last resort, on an Xvfb display of its own: a system end
# that cannot save puts the memo in the first place that takes it (the state
# folder, beside the memo, the temporary folder; each file private) and
# exits non-zero; with no place left the memo goes to standard error,
# framed. The notice of rescued memos counts only once answered. And what
# the program must not take from outside: Qt's options, an unusable runtime
# folder. Run as another user where the test is root, so that a folder
# without write permission stops it. Waits on conditions only.
#   last_resort.sh PATH/TO/kobunote
set -uo pipefail

program="$1"
. "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"
need_tools last_resort Xvfb openbox xdotool xwininfo wmctrl setpriv

work="$(mktemp -d)"
chmod 755 "$work"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null; done
    wait 2>/dev/null
    chmod -R u+rwx "$work" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

. "$(dirname "${BASH_SOURCE[0]}")/../../.ci/xdisplay"
kobunote_start_display "$work" || exit 1
export LC_ALL=C.UTF-8
unset XDG_STATE_HOME

# Root cannot be kept out of a folder: the program runs as nobody then.
if [ "$(id -u)" -eq 0 ]; then
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    user=65534
    # The sanitizers' suppressions may sit in a folder only root can read
    # (a checkout in a private temporary folder): a copy nobody is kept out of.
    if [[ "${LSAN_OPTIONS:-}" =~ suppressions=([^:]+) ]]; then
        cp "${BASH_REMATCH[1]}" "$work/lsan.supp" && chmod 644 "$work/lsan.supp"
        export LSAN_OPTIONS="${LSAN_OPTIONS/suppressions=${BASH_REMATCH[1]}/suppressions=$work/lsan.supp}"
    fi
else
    as_user=()
    user="$(id -u)"
fi
# A folder of the program's user.
folder() { mkdir -p "$1" && chown "$user" "$1" 2>/dev/null; chmod "${2:-755}" "$1"; }
folder "$work/runtime" 700

# A fresh folder with the program, a stored memo, and its own state and
# temporary folders, all the program's user's.
#   setup_for_user NAME
setup_for_user() {
    setup "$1" '"stored"\r\n'
    folder "$home"
    folder "$home-home"
    folder "$home-tmp"
    chown "$user" "$home/kobunote" "$home/kobunote.mem" 2>/dev/null
}

starts=0
start() { # [QT-OPTIONS...]
    starts=$((starts + 1))
    log="$work/log.$starts"
    (cd / && HOME="$home-home" TMPDIR="$home-tmp" XDG_RUNTIME_DIR="${runtime:-$work/runtime}" \
        exec "${as_user[@]}" "$home/kobunote" "$@") >"$log" 2>&1 &
    pid=$!
    pids+=("$pid")
}
exit_code() { wait "$1"; echo $?; }
mode_of() { stat -c %a "$1"; }
rescues_in() { find "$1" -maxdepth 1 -name 'kobunote-*.mem' 2>/dev/null; }
only_own_lines() { ! grep -vE '^(kobunote: |\| |QStandardPaths)' "$log"; }

# ---- each place made unwritable in turn ----
state_of() { echo "$home-home/.local/state/kobunote"; }
for row in state beside temporary none; do
    setup_for_user "chain-$row"
    start
    eventually find_window
    # The save fails: a read-only memo, or a folder that takes no new file
    # (which also keeps the rescue from beside the memo).
    case "$row" in
    state | beside) chmod 444 "$home/kobunote.mem" ;;
    *) chmod 555 "$home" ;;
    esac
    [ "$row" = state ] || folder "$home-home/.local" 500
    [ "$row" = none ] && chmod 555 "$home-tmp"
    kill -TERM "$pid"
    check "$row: the system end ends the program" eventually gone "$pid"
    code="$(exit_code "$pid")"
    case "$row" in
    state) place="$(state_of)" ;;
    beside) place="$home" ;;
    temporary) place="$home-tmp/kobunote-$user" ;;
    none) place="" ;;
    esac
    if [ -n "$place" ]; then
        check "$row: exits with 1" [ "$code" = 1 ]
        rescued="$(rescues_in "$place")"
        check "$row: the memo is rescued there" [ -n "$rescued" ]
        check "$row: a private file" [ "$(mode_of "$rescued")" = 600 ]
        check "$row: standard error names it" grep -qF "kobunote: $rescued" "$log"
        [ "$row" = beside ] || check "$row: in a private folder" [ "$(mode_of "$place")" = 700 ]
        check "$row: no memo text on standard error" bash -c '! grep -q stored "$1"' _ "$log"
    else
        check "none: exits with 2" [ "$code" = 2 ]
        check "none: the memo on standard error, framed" \
            bash -c 'grep -A1 "^kobunote: ここからがメモです。$" "$1" | grep -qx "| stored" && grep -qx "kobunote: メモはここまでです。" "$1"' _ "$log"
    fi
    check "$row: every line is the program's own or marked as the memo's" only_own_lines
    chmod -R u+rwx "$home" "$home-home" "$home-tmp" 2>/dev/null
done

# ---- the notice of rescued memos, ended before its answer ----
home="$work/chain-state"
rescued="$(rescues_in "$(state_of)")"
printf '"stored"\r\n' >"$home/kobunote.mem"
chown "$user" "$home/kobunote.mem" 2>/dev/null
start
check "the next start points the rescued memo out" eventually box_shown
notice_pid="$pid"
kill -TERM "$pid"
check "a signal over the notice ends the program" eventually gone "$notice_pid"
check "and it ends well" [ "$(exit_code "$notice_pid")" = 0 ]
check "the stored memo is untouched" cmp -s "$home/kobunote.mem" <(printf '"stored"\r\n')
start
check "the notice comes again" eventually box_shown
answer
check "after OK the window opens" eventually find_window
kill -TERM "$pid"
eventually gone "$pid"
start
check "answered once, not shown again" eventually find_window
check "no notice" box_gone
kill -TERM "$pid"
eventually gone "$pid"

# ---- one window per memo with a runtime folder that cannot be used ----
for kind in missing foreign; do
    setup_for_user "runtime-$kind"
    case "$kind" in
    missing) runtime="$work/no-such-runtime" ;;
    foreign) runtime="$work/runtime-foreign"; mkdir -m 700 "$runtime"; chown 12345 "$runtime" 2>/dev/null || chmod 777 "$runtime" ;;
    esac
    start
    eventually find_window
    first="$pid"
    start
    second="$pid"
    check "$kind runtime folder: a second start ends by itself" eventually gone "$second"
    check "$kind runtime folder: and ends well" [ "$(exit_code "$second")" = 0 ]
    pid="$first"
    check "$kind runtime folder: the first copy runs on" running "$first"
    kill -TERM "$first"
    eventually gone "$first"
    unset runtime
done

# ---- Qt's own options are not the program's ----
setup_for_user options
start -qwindowtitle forged -platform offscreen
check "Qt's options change nothing: the window is there, named as ever" eventually find_window
check "no window takes the forged title" bash -c '! xdotool search --name forged >/dev/null 2>&1'
kill -TERM "$pid"
eventually gone "$pid"

check "no sanitizer report from any run" no_sanitizer_report
checks_done last_resort
