#!/usr/bin/env bash
# The real program in a real X window: started from a folder of its own on
# an Xvfb display with openbox, and driven with xdotool and the clipboard as
# a user drives it.
#   end_to_end.sh PATH/TO/kobunote
set -uo pipefail

program="$1"
for tool in Xvfb openbox xdotool xclip xwininfo wmctrl inotifywait setpriv; do
    command -v "$tool" >/dev/null || { echo "end_to_end: $tool is missing" >&2; exit 1; }
done

work="$(mktemp -d)"
chmod 755 "$work"
pids=()
mounted=""
cleanup() {
    for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null; done
    wait 2>/dev/null
    [ -n "$mounted" ] && umount "$mounted" 2>/dev/null
    chmod -R u+w "$work" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

. "$(dirname "${BASH_SOURCE[0]}")/../../.ci/xdisplay"
kobunote_start_display "$work"
export LANG=C.UTF-8

passed=0
failed=0
check() { # name command...
    local name="$1"
    shift
    if "$@"; then
        echo "ok - $name"
        passed=$((passed + 1))
    else
        echo "not ok - $name"
        failed=$((failed + 1))
    fi
}

# Runs a command until it succeeds, for at most about ten seconds.
eventually() {
    for _ in $(seq 200); do "$@" && return 0; sleep 0.05; done
    return 1
}

# Copies the program into a fresh folder, with an optional stored memo.
#   setup NAME [MEMO-BYTES]
setup() {
    home="$work/$1"
    mkdir -p "$home"
    cp "$program" "$home/kobunote"
    if [ $# -ge 2 ]; then printf '%b' "$2" >"$home/kobunote.mem"; fi
}

# Starts the copy in $home; as another user when asked. Sets pid and window.
starts=0
start() {
    starts=$((starts + 1))
    log="$work/log.$starts"
    if [ "${1:-}" = unprivileged ]; then
        (cd / && exec setpriv --reuid=65534 --regid=65534 --clear-groups "$home/kobunote") >"$log" 2>&1 &
    else
        (cd / && exec "$home/kobunote") >"$log" 2>&1 &
    fi
    pid=$!
    pids+=("$pid")
    window=""
    eventually find_window && eventually active
}
# Input goes where the focus is: wait until the new window has it.
active() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$window" ]; }
find_window() { window="$(xdotool search --onlyvisible --pid "$pid" --name '^こぶのーと$' 2>/dev/null | head -n1)"; [ -n "$window" ]; }
box_shown() { box="$(xdotool search --onlyvisible --name '^コブノート$' 2>/dev/null | head -n1)"; [ -n "$box" ]; }
box_gone() { ! box_shown; }
# A program that has ended may linger as a zombie until it is waited for.
running() { local state; state="$(ps -o stat= -p "$pid" 2>/dev/null)"; [ -n "$state" ] && [ "${state#Z}" = "$state" ]; }
gone() { ! running; }
box_height() { xwininfo -id "$box" 2>/dev/null | awk '/Height/{print $2}'; }
# An error names the path and the reason below its first line, so its box is
# taller than that of a one-line message.
error_shown() { box_shown && [ "$(box_height)" -gt "$message_height" ]; }
boxes() { xdotool search --onlyvisible --name '^コブノート$' 2>/dev/null | wc -l; }

# Presses the default button of the message box on top.
answer() {
    eventually box_shown || return 1
    xdotool windowactivate --sync "$box" >/dev/null 2>&1
    xdotool key Return
    eventually box_gone
}

geometry() { # prints "x y width height" of the client area
    xwininfo -id "$window" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} /Width/{w=$2} /Height/{h=$2} END{print x, y, w, h}'
}
height_is() { [ "$(geometry | cut -d' ' -f4)" = "$1" ]; }

# Client-area points of the click areas and the memo box, in pixels.
click_at() { xdotool mousemove --window "$window" "$1" "$2" click 1; }
click_save() { click_at 60 32; }
click_emblem() { click_at 156 32; }
click_finish() { click_at 252 32; }

type_memo() { # puts the text into the memo box through the clipboard
    printf '%s' "$1" | xclip -selection clipboard -i >/dev/null 2>&1 &
    pids+=($!)
    sleep 0.2
    click_at 156 156
    xdotool key --window "$window" ctrl+a ctrl+v
    sleep 0.2
}
memo_box_text() {
    click_at 156 156
    xdotool key --window "$window" ctrl+a ctrl+c
    sleep 0.2
    xclip -selection clipboard -o 2>/dev/null
}
file_is() { cmp -s "$home/kobunote.mem" <(printf '%b' "$1"); }
only_memo_in_folder() { [ "$(ls -A "$home")" = "$(printf 'kobunote\nkobunote.mem')" ]; }

# ---- start-up, save, roll-up, finish ----
setup main '"stored memo\r\n\x82\xb1\x82\xd4"\r\n'
start
check "window titled こぶのーと opens" [ -n "$window" ]
check "client area at 178,414, 313 x 250" [ "$(geometry)" = "178 414 313 250" ]
check "stored memo shows in the memo box" [ "$(memo_box_text)" = "$(printf 'stored memo\nこぶ')" ]
hints="$(xprop -id "$window" _MOTIF_WM_HINTS | sed 's/.*= //')"
check "window manager is told: no minimise, no maximise" \
    bash -c "funcs=\$(echo '$hints' | cut -d, -f2); (( (funcs & 0x18) == 0 ))"

type_memo "$(printf 'typed by xdotool\nこぶのーと')"
click_save
eventually box_shown
check "save shows the box titled コブノート" box_shown
message_height="$(box_height)"
check "file holds the memo while the box is up" file_is '"typed by xdotool\r\n\x82\xb1\x82\xd4\x82\xcc\x81\x5b\x82\xc6"\r\n'
answer
check "program runs on after a save" running

click_emblem
check "emblem rolls the window up to 965 twips" eventually height_is 64
check "rolled up, it stays at its place" bash -c "[ \"\$(xwininfo -id $window | awk '/Absolute upper-left Y/{print \$4}')\" = 414 ]"
click_emblem
check "second click unrolls it" eventually height_is 250

inotifywait -m -q -e moved_to -e close_write --format '%e %f' "$home" >"$work/events" 2>/dev/null &
pids+=($!)
sleep 0.3
type_memo "finished"
click_finish
eventually box_shown
check "finish shows one message" [ "$(boxes)" = 1 ]
answer
check "after OK the program is gone" eventually gone
sleep 0.3
check "finish wrote the memo" file_is '"finished"\r\n'
check "finish wrote it once" [ "$(grep -c 'MOVED_TO kobunote.mem' "$work/events")" = 1 ]
check "no temporary file is left" only_memo_in_folder

# ---- closing through the window manager ----
setup closing '"before"\r\n'
start
type_memo "closed by the window manager"
wmctrl -i -c "$window"
check "closing shows the message" eventually box_shown
answer
check "after OK the program is gone" eventually gone
check "closing wrote the memo" file_is '"closed by the window manager"\r\n'

# ---- SIGTERM ----
setup terminated '"before"\r\n'
start
type_memo "saved on SIGTERM"
kill -TERM "$pid"
# A system end shows no box: nobody may be there to press OK.
check "SIGTERM ends the program at once" eventually gone
check "without a box" box_gone
check "SIGTERM wrote the memo" file_is '"saved on SIGTERM"\r\n'

# ---- a folder that cannot be written ----
setup readonly '"old memo"\r\n'
if [ "$(id -u)" -eq 0 ]; then
    chown 65534:65534 "$home/kobunote.mem"
    chmod 755 "$home"
    start unprivileged
else
    chmod 555 "$home"
    start
fi
type_memo "cannot be saved"
click_save
check "a failed save shows the error" eventually error_shown
answer
check "the program stays" running
check "the old memo is unchanged" file_is '"old memo"\r\n'
check "no temporary file is left" only_memo_in_folder
check "the memo box keeps its text" [ "$(memo_box_text)" = "cannot be saved" ]
click_finish
answer            # the error
eventually box_shown
answer            # "end without saving?" defaults to いいえ
check "finish after a failed write stays on いいえ" running
kill -9 "$pid"

# ---- a full disk ----
setup fulldisk '"old memo"\r\n'
big="$(head -c 300000 /dev/zero | tr '\0' 'x')"
# Room for the program and the old memo, not for the new one.
room=$(( $(stat -c %s "$program") / 1024 + 128 ))k
if mount -t tmpfs -o size="$room" tmpfs "$home" 2>/dev/null; then
    mounted="$home"
    cp "$program" "$home/kobunote"
    printf '"old memo"\r\n' >"$home/kobunote.mem"
    start
else
    # No mount without root: a file size limit fills the "disk" instead.
    start_limited() {
        (cd / && exec prlimit --fsize=65536 "$home/kobunote") >"$work/log.limited" 2>&1 &
        pid=$!
        pids+=("$pid")
        eventually find_window && eventually active
    }
    start_limited
fi
type_memo "$big"
click_save
check "a full disk shows the error" eventually error_shown
answer
check "the program stays" running
check "the old memo is unchanged" file_is '"old memo"\r\n'
check "no temporary file is left" only_memo_in_folder
kill -9 "$pid"

# A build with sanitizers reports into the program's output.
no_sanitizer_report() {
    if grep -lE 'Sanitizer|runtime error:' "$work"/log.*; then
        grep -hE -A20 'Sanitizer|runtime error:' "$work"/log.* | head -60
        return 1
    fi
}
check "no sanitizer report from any run" no_sanitizer_report

echo "end_to_end: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
