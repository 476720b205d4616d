#!/usr/bin/env bash
# What must never lose a memo, in the real program on an Xvfb display of its
# own: a second start on the same memo, Ctrl+C and other signals, and a
# Japanese input method's unfinished conversion at every command that saves.
# Waits on conditions only.
#   memo_safety.sh PATH/TO/kobunote
set -uo pipefail

program="$1"
. "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"
need_tools memo_safety Xvfb openbox xdotool xclip xwininfo wmctrl dbus-daemon ibus-daemon ibus
[ -x /usr/libexec/ibus-engine-anthy ] || { echo "memo_safety: ibus-anthy is missing" >&2; exit 1; }

work="$(mktemp -d)"
chmod 755 "$work"
pids=()
cleanup() {
    # The input method's engines are children of its daemon.
    for pid in "${pids[@]}"; do
        for child in $(pgrep -P "$pid" 2>/dev/null); do kill -9 "$child" 2>/dev/null; done
        kill -9 "$pid" 2>/dev/null
    done
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# Everything the program and the input method keep goes to this folder: the
# claims on memos, rescued memos, the input method's bus and settings.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache" \
    XDG_STATE_HOME="$work/home/.local/state" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset QT_IM_MODULE XMODIFIERS GTK_IM_MODULE

. "$(dirname "${BASH_SOURCE[0]}")/../../.ci/xdisplay"
kobunote_start_display "$work"
export LANG=C.UTF-8

# Starts the copy in $home; sets pid and window once it has the focus.
starts=0
start() {
    starts=$((starts + 1))
    log="$work/log.$starts"
    (cd / && exec "$home/kobunote") >"$log" 2>&1 &
    started
}
# Mapped windows of the program (xdotool's own visibility test misses one of
# two windows that lie exactly on each other).
windows() {
    local id count=0
    for id in $(xdotool search --name '^こぶのーと$' 2>/dev/null); do
        xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' && count=$((count + 1))
    done
    echo "$count"
}
# A window just mapped may be missed by one look.
windows_are() { [ "$(windows)" = "$1" ]; }

# The memo box's text, through the clipboard.
memo_box_text() {
    click_memo
    xdotool key --window "$window" ctrl+a ctrl+c
    xclip -selection clipboard -o 2>/dev/null
}
memo_box_is() { [ "$(memo_box_text)" = "$1" ]; }
# Types ASCII text at the end of the memo box, and waits until it is there.
type_at_end() { # TEXT EXPECTED-BOX
    click_memo
    xdotool key --window "$window" ctrl+End
    xdotool type --delay 20 "$1"
    eventually memo_box_is "$2"
}

# ---- a second start on the same memo brings the first to the front ----
setup first '"first memo"\r\n'
start
first_pid="$pid" first_window="$window" first_home="$home"
check "the first copy opens" [ -n "$first_window" ]
type_at_end " and more" "first memo and more"

setup other '"another memo"\r\n'
start
other_pid="$pid" other_window="$window"
check "a copy on another memo opens a window of its own" eventually windows_are 2

home="$first_home"
(cd / && exec "$home/kobunote") >"$work/log.second" 2>&1 &
second_pid=$!
pids+=("$second_pid")
check "a second start on the first memo ends by itself" eventually gone "$second_pid"
wait "$second_pid"
check "and ends well" [ $? -eq 0 ]
window="$first_window"
check "the first copy's window comes to the front" eventually active
# The second start has ended, so no window of its own can come later.
check "no second window opened" eventually windows_are 2
check "the first copy kept its text" memo_box_is "first memo and more"
click_finish
answer
check "the first copy saves what was typed" file_is '"first memo and more"\r\n'
check "then it is gone" eventually gone "$first_pid"
pid="$other_pid" window="$other_window"
kill -TERM "$other_pid"
eventually gone "$other_pid"

# A copy killed outright leaves its claim behind; the next start opens.
setup crashed '"crashed memo"\r\n'
start
kill -9 "$pid"
eventually gone "$pid"
start
check "after a crash the next start opens its window" [ -n "$window" ]
check "and shows the memo" memo_box_is "crashed memo"
kill -TERM "$pid"
eventually gone "$pid"

# ---- Ctrl+C and the other signals save and end at once, without a box ----
for signal in INT TERM HUP; do
    setup "signal-$signal" '"before"\r\n'
    start
    type_at_end " SIG$signal" "before SIG$signal"
    kill -"$signal" "$pid"
    check "SIG$signal ends the program" eventually gone "$pid"
    check "SIG$signal showed no box" box_gone
    check "SIG$signal saved the memo" file_is "\"before SIG$signal\"\\r\\n"
done

# A signal while a message box waits for OK: still saved and ended at once,
# and never a second box.
setup signal-over-box '"before"\r\n'
start
type_at_end " then more" "before then more"
click_save
eventually box_shown
kill -TERM "$pid"
kill -TERM "$pid" 2>/dev/null
check "a signal over an open box ends the program" eventually gone "$pid"
check "and leaves no box" box_gone
check "the memo as saved is kept" file_is '"before then more"\r\n'

# ---- a real input method: an unfinished conversion is saved ----
dbus-daemon --session --nofork --print-address=3 3>"$work/bus" >/dev/null 2>&1 &
pids+=($!)
eventually test -s "$work/bus"
export DBUS_SESSION_BUS_ADDRESS="$(head -n1 "$work/bus")"
# Anthy starts in its Latin mode unless told otherwise; its settings live in
# a file in this test's folder.
export GSETTINGS_BACKEND=keyfile
mkdir -p "$XDG_CONFIG_HOME/glib-2.0/settings"
printf '[org/freedesktop/ibus/engine/anthy/common]\ninput-mode=0\n' >"$XDG_CONFIG_HOME/glib-2.0/settings/keyfile"
# The engine is a Python program: Debian's own Python, whatever else is first
# on PATH.
PATH="/usr/bin:/bin:$PATH" ibus-daemon --panel=disable --xim=false --config=/usr/libexec/ibus-memconf \
    >"$work/ibus.log" 2>&1 &
pids+=($!)
ibus_ready() { local address; address="$(ibus address 2>/dev/null)"; [ -n "$address" ] && [ "$address" != "(null)" ]; }
check "the input method starts" eventually ibus_ready
engine_is_anthy() { PATH="/usr/bin:/bin:$PATH" ibus engine anthy >/dev/null 2>&1; [ "$(ibus engine 2>/dev/null)" = anthy ]; }
check "its engine is Anthy" eventually engine_is_anthy
export QT_IM_MODULE=ibus
# The window logs each key the input method has answered, so that the test
# waits for the conversion rather than for a time.
export QT_LOGGING_RULES="qt.qpa.input.methods=true"

# Types kobu with Anthy in its hiragana mode: こぶ stands in the box as an unfinished
# conversion, not yet in its text.
convert_kobu() {
    click_memo
    xdotool key --window "$window" ctrl+End
    xdotool type --delay 30 kobu
    # The u key's press, taken by the input method: everything before it
    # (the pre-edit) has arrived.
    eventually grep -q 'filterEventFinished return 30 117 0 true' "$log"
}

for command in save finish close; do
    setup "ime-$command" '"memo "\r\n'
    start
    check "at $command: Anthy took the keys" convert_kobu
    case "$command" in
    save) click_save ;;
    finish) click_finish ;;
    close) wmctrl -i -c "$window" ;;
    esac
    eventually box_shown
    # memo こぶ in code page 932
    check "at $command: the file holds the unfinished conversion" file_is '"memo \x82\xb1\x82\xd4"\r\n'
    answer
    if [ "$command" = save ]; then
        check "at $command: the box holds it once" memo_box_is "memo こぶ"
        xdotool key --window "$window" ctrl+End
        click_finish
        answer
        check "at $command: nothing of it comes a second time" file_is '"memo \x82\xb1\x82\xd4"\r\n'
    fi
    check "at $command: the program is gone after OK" eventually gone "$pid"
done

# Converted with Space: かんじ typed, a kanji candidate chosen, still not
# committed. Which candidate comes first is the dictionary's business; the
# file must hold what the box then shows.
setup ime-converted '"memo "\r\n'
start
click_memo
xdotool key --window "$window" ctrl+End
xdotool type --delay 30 kanji
# The i key's press, then the Space's, taken by the input method.
check "converted: Anthy took the keys" eventually grep -q 'filterEventFinished return 31 105 0 true' "$log"
xdotool key space
check "converted: Anthy took the Space" eventually grep -q 'filterEventFinished return 65 32 0 true' "$log"
click_save
eventually box_shown
answer
shown="$(memo_box_text)"
check "converted: the box holds a conversion" bash -c '[ "$1" != "memo かんじ" ] && [ "${1#memo }" != "$1" ] && [ "${#1}" -gt 5 ]' _ "$shown"
check "converted: the file holds what the box shows" \
    bash -c '[ "$(iconv -f CP932 -t UTF-8 "$1" | tr -d "\r")" = "\"$2\"" ]' _ "$home/kobunote.mem" "$shown"
kill -TERM "$pid"
eventually gone "$pid"

check "no sanitizer report from any run" no_sanitizer_report

checks_done memo_safety
