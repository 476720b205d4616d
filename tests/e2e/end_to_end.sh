#!/usr/bin/env bash
# The real program in a real X window: started from a folder of its own on
# an Xvfb display with openbox, and driven with xdotool and the clipboard as
# a user drives it.
#   end_to_end.sh PATH/TO/kobunote
set -uo pipefail

program="$1"
. "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"
need_tools end_to_end Xvfb openbox xdotool xclip xwininfo wmctrl inotifywait setpriv

work="$(mktemp -d)"
chmod 755 "$work"
pids=()
mounted=""
cleanup() {
    kobunote_stop_display
    for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null; done
    wait 2>/dev/null
    [ -n "$mounted" ] && umount "$mounted" 2>/dev/null
    chmod -R u+w "$work" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

. "$(dirname "${BASH_SOURCE[0]}")/../../.ci/xdisplay"
kobunote_start_display "$work" || exit 1
# Japanese window names and clipboard text whatever the caller's locale.
export LC_ALL=C.UTF-8
# Runtime folders of our own: Qt would otherwise make /tmp/runtime-USER.
export XDG_RUNTIME_DIR="$work/runtime"
# Journals and rescued memos too.
export XDG_STATE_HOME="$work/state"
mkdir -m 700 "$XDG_RUNTIME_DIR" "$work/runtime-nobody"
chown 65534:65534 "$work/runtime-nobody" 2>/dev/null

# Starts the copy in $home; as another user when asked. Sets pid and window.
starts=0
start() {
    starts=$((starts + 1))
    log="$work/log.$starts"
    if [ "${1:-}" = unprivileged ]; then
        (cd / && XDG_RUNTIME_DIR="$work/runtime-nobody" exec setpriv --reuid=65534 --regid=65534 --clear-groups "$home/kobunote") >"$log" 2>&1 &
    else
        (cd / && exec "$home/kobunote") >"$log" 2>&1 &
    fi
    started
}
# Kills the program outright, quietly.
end_program() { kill -9 "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; }
# An error names the path and the reason below its first line, so its box is
# taller than that of a one-line message.
error_shown() { box_shown && [ "$(box_height)" -gt "$message_height" ]; }
boxes() { xdotool search --onlyvisible --name '^コブノート$' 2>/dev/null | wc -l; }

geometry() { # prints "x y width height" of the client area
    xwininfo -id "$window" | awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} /Width/{w=$2} /Height/{h=$2} END{print x, y, w, h}'
}
height_is() { [ "$(geometry | cut -d' ' -f4)" = "$1" ]; }

type_memo() { # puts the text into the memo box through the clipboard
    own_clipboard "$1" || { echo "# the clipboard did not take the text" >&2; return 1; }
    click_memo
    xdotool key --window "$window" ctrl+a ctrl+v
    # Keys are handled in order, so what the box copies next is what it
    # holds after the paste.
    memo_box_is "$1" || { echo "# the memo box did not take the text" >&2; return 1; }
}
# The memo box holds the text: it copies all of its text to the clipboard,
# over a marker that no memo here holds.
memo_box_is() {
    own_clipboard "kobunote end-to-end marker $RANDOM" || return 1
    click_memo
    xdotool key --window "$window" ctrl+a ctrl+c
    eventually clipboard_is "$1"
}
only_memo_in_folder() { [ "$(ls -A "$home")" = "$(printf 'kobunote\nkobunote.mem')" ]; }

# ---- start-up, save, roll-up, finish ----
setup main '"stored memo\r\n\x82\xb1\x82\xd4"\r\n'
start
check "window titled こぶのーと opens" [ -n "$window" ]
check "client area at 178,414, 313 x 250" [ "$(geometry)" = "178 414 313 250" ]
check "stored memo shows in the memo box" memo_box_is "$(printf 'stored memo\nこぶ')"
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
xdotool type --delay 20 'lost'
xdotool key BackSpace Return
click_emblem
check "second click unrolls it" eventually height_is 250
check "keys typed while rolled up never reach the memo" memo_box_is "$(printf 'typed by xdotool\nこぶのーと')"
xdotool key ctrl+End
xdotool type --delay 20 '!'
check "unrolled, the memo box has the keys again" memo_box_is "$(printf 'typed by xdotool\nこぶのーと!')"

inotifywait -m -e moved_to -e close_write --format '%e %f' "$home" >"$work/events" 2>"$work/watching" &
pids+=($!)
eventually grep -q 'Watches established' "$work/watching"
type_memo "finished"
click_finish
eventually box_shown
check "finish shows one message" [ "$(boxes)" = 1 ]
answer
check "after OK the program is gone" eventually gone
# Events arrive in order: once a marker's event is in, so are the program's.
touch "$home/.events-end" && rm -f "$home/.events-end"
eventually grep -q ' \.events-end$' "$work/events"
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

# ---- pasting from clipboard owners that go away or serve nothing ----
setup pasting '"kept"\r\n'
start
paste() { click_at 156 156; xdotool key --window "$window" ctrl+End ctrl+v; }
# The memo box's text is one of the given ones: it copies its text over a
# marker, which also shows that it has handled every key before.
memo_box_is_one_of() {
    local marker="kobunote end-to-end marker $RANDOM" copied
    own_clipboard "$marker" || return 1
    click_at 156 156
    xdotool key --window "$window" ctrl+a ctrl+c
    for _ in $(seq 400); do
        copied="$(xclip -selection clipboard -o 2>/dev/null)"
        if [ "$copied" != "$marker" ]; then
            for text in "$@"; do [ "$copied" = "$text" ] && return 0; done
        fi
        sleep 0.05
    done
    return 1
}
# Serves twice and leaves: once to the check here, once to the program,
# whose next question then finds no owner.
printf 'once' | xclip -selection clipboard -loops 2 >/dev/null 2>&1 &
pids+=($!)
eventually clipboard_is once
paste
check "a paste whose owner leaves after serving once does not crash" memo_box_is_one_of kept keptonce
check "the program is still there" running
# An owner that offers only a picture: no text to take.
printf '\x89PNG' | xclip -selection clipboard -t image/png -i >/dev/null 2>&1 &
pids+=($!)
paste
check "a paste of no text does not crash" memo_box_is_one_of kept keptonce
# An owner that stops answering (in the foreground, so that it can be
# stopped): Qt waits for it, then goes on without.
printf 'frozen' | xclip -quiet -selection clipboard -i >/dev/null 2>&1 &
frozen=$!
pids+=("$frozen")
eventually clipboard_is frozen
kill -STOP "$frozen"
paste
# Another owner takes the clipboard over; a question asked of the stopped
# one would wait for ever, so each look waits a second at most.
printf 'after' | xclip -selection clipboard -i >/dev/null 2>&1 &
pids+=($!)
taken_over() { [ "$(timeout 1 xclip -selection clipboard -o 2>/dev/null)" = after ]; }
eventually taken_over
check "a paste whose owner stops answering does not crash" memo_box_is_one_of kept keptonce keptfrozen keptoncefrozen
kill -CONT "$frozen"
kill "$frozen" 2>/dev/null
kill -TERM "$pid"
check "SIGTERM still saves after the pastes" eventually gone
check "the saved memo is what the box held" grep -qaE '^"kept(once)?(frozen)?"' "$home/kobunote.mem"

# ---- SIGTERM while a long line with no place to break is being opened ----
setup longline
# Ten megabytes of letters and digits in one line, as in base64 or a hash.
{ printf '"'; tr -dc 'a-zA-Z0-9' </dev/urandom | head -c $((10 * 1024 * 1024)); printf '"\r\n'; } >"$home/kobunote.mem"
cp "$home/kobunote.mem" "$work/longline.mem"
starts=$((starts + 1))
(cd / && exec "$home/kobunote") >"$work/log.$starts" 2>&1 &
pid=$!
pids+=("$pid")
# Its window made, not yet shown: the memo is read, the window is laying it out.
window_made() { xdotool search --pid "$pid" >/dev/null 2>&1; }
eventually window_made
kill -TERM "$pid"
# A second at most, in twentieths.
gone_soon() { for _ in $(seq 20); do gone && return 0; sleep 0.05; done; return 1; }
check "SIGTERM while a long line opens ends the program within a second" gone_soon
check "...and leaves the memo file as it was" cmp -s "$home/kobunote.mem" "$work/longline.mem"
end_program

# ---- a memo larger than the memo box holds ----
setup toolarge '"memo"\r\n'
# A gigabyte and a byte, sparse: refused before any of it is read.
truncate -s $((1024 * 1024 * 1024 + 1)) "$home/kobunote.mem"
before="$(stat -c '%s %Y %i' "$home/kobunote.mem")"
starts=$((starts + 1))
(cd / && exec "$home/kobunote") >"$work/log.$starts" 2>&1 &
pid=$!
pids+=("$pid")
check "a memo too large to hold is told in a box" eventually box_shown
# Both at once: the box is the program's window too.
no_window() { ! xdotool search --all --onlyvisible --pid "$pid" --name '^こぶのーと$' >/dev/null 2>&1; }
check "and its window never shows" no_window
answer
check "after OK the program is gone" eventually gone
wait "$pid"
check "it ends with a failure" [ "$?" = 1 ]
check "the memo file is left as it was" [ "$(stat -c '%s %Y %i' "$home/kobunote.mem")" = "$before" ]
check "nothing else is written beside it" only_memo_in_folder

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
check "the memo box keeps its text" memo_box_is "cannot be saved"
click_finish
answer            # the error
eventually box_shown
answer            # "end without saving?" defaults to いいえ
check "finish after a failed write stays on いいえ" running
end_program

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
        started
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
end_program

check "no sanitizer report from any run" no_sanitizer_report

checks_done end_to_end
