#!/usr/bin/env bash
# Nothing typed is lost when the program does not end in order: the real
# program on an Xvfb display of its own, killed outright (kill -9), killed
# while typing goes on, and left without its display; its journal written
# durably (under strace) and, when it cannot be written, said once.
# Waits on conditions only.
#   journal.sh PATH/TO/kobunote
set -uo pipefail

program="$1"
. "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"
need_tools journal Xvfb openbox xdotool xclip xwininfo wmctrl strace iconv

work="$(mktemp -d)"
chmod 755 "$work"
pids=()
mounted=""
cleanup() {
    kobunote_stop_display
    for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null; done
    wait 2>/dev/null
    [ -n "$mounted" ] && umount "$mounted" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# Claims and Qt's runtime files in a folder of our own; each memo below has
# a state folder (journals, rescued memos) of its own.
export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset QT_IM_MODULE XMODIFIERS
export LC_ALL=C.UTF-8

. "$(dirname "${BASH_SOURCE[0]}")/../../.ci/xdisplay"
kobunote_start_display "$work" || exit 1

# A fresh copy with its stored memo and a state folder of its own.
#   setup_memo NAME MEMO-BYTES
setup_memo() {
    setup "$@"
    state="$home/state"
}

# Starts the copy in $home (under the command in $wrapper, when set), and
# sets pid to the program's process; launch returns at once, since a
# message may come before the window; start waits for the window.
starts=0
launch() {
    starts=$((starts + 1))
    log="$work/log.$starts"
    (cd / && XDG_STATE_HOME="$state" exec ${wrapper:-} "$home/kobunote") >"$log" 2>&1 &
    pid=$!
    pids+=("$pid")
    window=""
    # Under a wrapper, the program is the wrapper's child.
    if [ -n "${wrapper:-}" ]; then eventually child_of "$pid"; fi
}
child_of() { local child; child="$(pgrep -P "$1")" && [ -n "$child" ] && pid="$child"; }
start_window() { eventually find_window && eventually active; }
start() { launch && start_window; }
# Killed outright, quietly.
kill_program() { kill -9 "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; eventually gone; }

memo_box_text() {
    own_clipboard "kobunote journal marker $RANDOM" || return 1
    click_memo
    xdotool key --window "$window" ctrl+a ctrl+c
    xclip -selection clipboard -o 2>/dev/null
}
memo_box_is() { [ "$(memo_box_text)" = "$1" ]; }
# Types ASCII text at the end of the memo box, a key every DELAY ms.
type_at_end() { # TEXT [DELAY]
    click_memo
    xdotool key --window "$window" ctrl+End
    xdotool type --delay "${2:-20}" "$1"
}
# Replaces the memo with the text, through the clipboard.
paste_memo() {
    own_clipboard "$1" || return 1
    click_memo
    xdotool key --window "$window" ctrl+a ctrl+v
}

# The memo's journal and its note: the only ones in its state folder.
journal() { printf '%s' "$state"/kobunote/journal-*.mem; }
journal_gone() { ! compgen -G "$state/kobunote/journal-*" >/dev/null; }
# The journal holds the memo record of the UTF-8 text given.
journal_holds() {
    [ -f "$(journal)" ] && cmp -s "$(journal)" <(printf '"%s"\r\n' "$1" | iconv -f UTF-8 -t CP932)
}

# ---- kill -9 after a pause: the next start brings the text back ----
setup_memo killed '"old memo"\r\n'
start
type_at_end " and what was typed"
check "typed: the journal holds it once typing pauses" eventually journal_holds "old memo and what was typed"
note="${state}/kobunote/$(basename "$(journal)" .mem).txt"
check "its note names the memo by its full path" [ "$(head -n1 "$note" | tr -d '\r')" = "$home/kobunote.mem" ]
check "journal and note are the user's alone" \
    [ "$(stat -c %a "$state/kobunote" "$(journal)" "$note" | tr '\n' ' ')" = "700 600 600 " ]
kill_program
check "the memo file still holds the old memo" file_is '"old memo"\r\n'
launch
# What it says is the rules' business (and their tests'); here: a message
# of one line, before the window shows.
check "the next start says, before its window, that the text is back" eventually box_shown
check "...with no window yet" [ -z "$(xdotool search --all --onlyvisible --pid "$pid" --name '^こぶのーと$' 2>/dev/null)" ]
said_height="$(box_height)"
answer
start_window
check "the window opens with the text typed before the kill" memo_box_is "old memo and what was typed"
check "said once" box_gone
check "the memo file is left as it was until ほぞん" file_is '"old memo"\r\n'
click_save
eventually box_shown
check "...in a box of one line, as ほぞん's" [ "$said_height" = "$(box_height)" ]
check "ほぞん writes the text brought back" file_is '"old memo and what was typed"\r\n'
answer
check "...and drops the journal" eventually journal_gone
kill_program
start
check "after that a start says nothing" box_gone
kill -TERM "$pid"
eventually gone

# ---- kill -9 while typing goes on: at most the last 3 seconds are missing ----
setup_memo typing '"start:"\r\n'
start
# 200 keys without a pause, about ten seconds of them.
typed="$(for i in $(seq 0 199); do printf '%s' "$((i % 10))"; done)"
began="$(date +%s%N)"
type_at_end "$typed" 100
ended_at="$(date +%s%N)"
kill_program
launch
eventually box_shown && answer
start_window
restored="$(memo_box_text)"
restored="${restored#start:}"
missing=$(( ${#typed} - ${#restored} ))
# Keys came at an even pace: those of the last 3 s, and one more for the
# clock's grain.
typing_ms=$(( (ended_at - began) / 1000000 ))
allowed=$(( ${#typed} * 3000 / typing_ms + 1 ))
echo "# killed while typing: $missing of ${#typed} keys missing after $typing_ms ms of typing; the last 3 s held $allowed"
check "what comes back is what was typed, up to some point" [ "${typed:0:${#restored}}" = "$restored" ]
check "...at most the last 3 s of typing short" [ "$missing" -le "$allowed" ]
check "...and typing lasted longer than that" [ "$typing_ms" -gt 6000 ]
kill -TERM "$pid"
eventually gone

# ---- the journal's write is durable ----
setup_memo durable '"old"\r\n'
# A sanitizer build's leak check cannot work under ptrace.
wrapper="env ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 strace -f -qq -y -o $work/strace.log \
    -e trace=openat,linkat,renameat,renameat2,rename,fsync,fdatasync"
start
wrapper=""
type_at_end " typed"
eventually journal_holds "old typed"
kill -TERM "$pid"
eventually gone
# The new journal's descriptor is synced before the rename that puts it in
# place, and the folder after it: in that order, for the first journal.
durable_order() {
    awk '
        # The number after the call name and its bracket, or after "= ".
        function fdAfter(text, start) { return substr(text, start) + 0 }
        function quoted(n,    rest, i) {
            rest = $0
            for (i = 0; i < 2 * n - 1; i++) rest = substr(rest, index(rest, "\"") + 1)
            return substr(rest, 1, index(rest, "\"") - 1)
        }
        # A new file: made without a name, then linked to its temporary
        # name; or made under that name.
        /openat\(.*O_TMPFILE/ { fd = fdAfter($0, index($0, ") = ") + 4); made[fd] = NR }
        /openat\(.*\.journal-[0-9a-f]*\.mem\.[0-9a-z]*\.tmp".*O_CREAT/ {
            fd = fdAfter($0, index($0, ") = ") + 4); made[fd] = NR
            name = quoted(1); sub(/.*\//, "", name); named[name] = fd
        }
        /linkat\(.*"\/proc\/self\/fd\/[0-9]+"/ { named[quoted(2)] = fdAfter(quoted(1), 15) }
        /fsync\(/ { synced[fdAfter($0, index($0, "fsync(") + 6)] = NR }
        /renameat2?\(.*"journal-[0-9a-f]*\.mem"\)/ && !renamed {
            renamed = NR
            fd = named[quoted(1)]
            fileSynced = fd != "" && synced[fd] > made[fd] && synced[fd] < NR
            folder = fdAfter($0, index($0, "(") + 1)
            next
        }
        renamed && /fsync\(/ && fdAfter($0, index($0, "fsync(") + 6) == folder { folderSynced = 1; exit }
        END { exit !(renamed && fileSynced && folderSynced) }
    ' "$work/strace.log"
}
check "under strace: the new journal synced, renamed over, the folder synced" durable_order
[ "$failed" -gt 0 ] && grep -E 'journal|O_TMPFILE|fsync' "$work/strace.log" | head -20 | sed 's/^/#   /'

# ---- a state folder with no room: one line, and the program runs on ----
setup_memo full '"old"\r\n'
mkdir -p "$state"
if mount -t tmpfs -o size=16k tmpfs "$state" 2>/dev/null; then
    mounted="$state"
    start
    big="$(head -c 100000 /dev/zero | tr '\0' 'x')"
    paste_memo "$big"
    one_line() { [ "$(grep -c 'かきかけのメモを とっておけませんでした。' "$log")" = 1 ]; }
    check "a journal with no room says so on standard error" eventually one_line
    type_at_end "more"
    type_at_end "and more"
    # Typed later than two more journals would be written: still one line.
    check "...no box for it" box_gone
    check "the window takes every key" eventually memo_box_is "${big}moreand more"
    check "...and it is said once, however often it fails" one_line
    click_save
    eventually box_shown
    check "ほぞん still saves the memo" file_is "\"${big}moreand more\"\\r\\n"
    answer
    kill -TERM "$pid"
    eventually gone
    umount "$state" && mounted=""
else
    echo "# skipped: no tmpfs can be mounted here (not root)"
fi

# ---- the display goes away: saved as at a system end ----
setup_memo displayless '"before"\r\n'
start
type_at_end " typed"
eventually memo_box_is "before typed"
# The display's server, not the program, is killed: the X connection breaks.
kill -TERM "${kobunote_display_pids[0]}"
check "without its display the program ends" eventually gone
wait "$pid"
status=$?
check "...with an exit code that is not 0" [ "$status" -ne 0 ]
check "...and the typed text in the memo file" file_is '"before typed"\r\n'
check "...which left no journal" journal_gone
check "Qt said why on standard error" grep -q 'X11 connection broke' "$log"

# ---- Wayland: the compositor goes away ----
# Where weston and Qt's Wayland plugin are installed (neither is needed for
# anything else): a headless weston of this test's own. Nothing can type
# there, so the memo file is changed from outside instead: saved, the box's
# text is back in it and the outside version kept as a copy.
wayland_plugin="$(qtpaths6 --query QT_INSTALL_PLUGINS 2>/dev/null)/platforms/libqwayland-generic.so"
if command -v weston >/dev/null && [ -e "$wayland_plugin" ]; then
    setup_memo wayland '"before"\r\n'
    weston --backend=headless-backend.so --socket=kobunote-wayland-$$ --no-config >"$work/weston.log" 2>&1 &
    compositor=$!
    pids+=("$compositor")
    eventually test -S "$XDG_RUNTIME_DIR/kobunote-wayland-$$"
    log="$work/log.wayland"
    # Qt's Wayland plugin logs the compositor's first configure of the
    # window, which comes once the window is shown: the memo is in the box.
    (cd / && WAYLAND_DISPLAY=kobunote-wayland-$$ QT_QPA_PLATFORM=wayland XDG_STATE_HOME="$state" \
        QT_LOGGING_RULES="qt.qpa.wayland=true" exec "$home/kobunote") >"$log" 2>&1 &
    pid=$!
    pids+=("$pid")
    check "Wayland: the window opens" eventually grep -q 'xdg_toplevel.configure' "$log"
    printf '"changed outside"\r\n' >"$home/kobunote.mem"
    kill -TERM "$compositor"
    check "Wayland: without its compositor the program ends" eventually gone
    wait "$pid"
    status=$?
    check "...with an exit code that is not 0" [ "$status" -ne 0 ]
    check "...the box's text saved" file_is '"before"\r\n'
    check "...the version from outside kept as a copy" \
        bash -c 'cmp -s "$1"/kobunote.mem.*.bak <(printf "\"changed outside\"\r\n")' _ "$home"
    check "...Qt said why on standard error" grep -q 'Wayland connection broke' "$log"
else
    echo "# skipped: weston and Qt's Wayland plugin are not installed"
fi

check "no sanitizer report from any run" no_sanitizer_report

checks_done journal
