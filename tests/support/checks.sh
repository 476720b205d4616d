# What every end-to-end script uses to drive the program and to say what it
# checked. Sourced first, once the script has set program (the program under
# test); the helpers below read and set the script's own variables:
#   work    the script's scratch folder      home    the copy's folder (setup)
#   pid     the copy's process (started)     window  its X window (started)
#   box     the message box on the display   pids    what the clean-up kills

# ---- saying what was checked ----
#   check NAME COMMAND...   prints "ok - NAME" or "not ok - NAME" and counts it
#   eventually COMMAND...   runs COMMAND until it succeeds, for at most about
#                           twenty seconds (a loaded machine or a sanitizer
#                           build is slow; the wait ends as soon as it succeeds)
#   checks_done SCRIPT      prints the counts, and after a failure the end of
#                           each start's output ("$work"/log.*); fails if any
#                           check failed
passed=0
failed=0
check() {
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

eventually() {
    for _ in $(seq 400); do "$@" && return 0; sleep 0.05; done
    return 1
}

checks_done() {
    if [ "$failed" -gt 0 ]; then
        # What the program said is gone with the scratch folder; shown while
        # it is here.
        local log
        for log in "$work"/log.*; do
            [ -s "$log" ] || continue
            echo "# output of run ${log##*.}:"
            tail -n 20 "$log" | sed 's/^/#   /'
        done
    fi
    echo "$1: $passed passed, $failed failed"
    [ "$failed" -eq 0 ]
}

# Stops the script at once when a tool it drives the program with is missing.
#   need_tools SCRIPT TOOL...
need_tools() {
    local script="$1" tool
    shift
    for tool in "$@"; do
        command -v "$tool" >/dev/null || { echo "$script: $tool is missing" >&2; exit 1; }
    done
}

# ---- the copy under test ----
# Copies the program into a fresh folder of the scratch folder, under its
# own file name, with a stored memo when one is given.
#   setup NAME [MEMO-BYTES]
setup() {
    home="$work/$1"
    mkdir -p "$home"
    cp "$program" "$home/${program##*/}"
    if [ $# -ge 2 ]; then printf '%b' "$2" >"$home/kobunote.mem"; fi
}

# Takes the program just started in the background ($!) as pid, and waits
# until its window is up and has the focus, which input needs; sets window.
started() {
    pid=$!
    pids+=("$pid")
    window=""
    eventually find_window && eventually active
}
# The program's own window titled こぶのーと: both conditions, not either.
# xdotool search may fail with BadWindow while some window vanishes: that
# is "not found", and the caller tries again.
find_window() { window="$(xdotool search --all --onlyvisible --pid "$pid" --name '^こぶのーと$' 2>/dev/null | head -n1)"; [ -n "$window" ]; }
active() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$window" ]; }

# The process, pid unless named. A program that has ended lingers as a
# zombie until it is waited for.
#   running [PID]   gone [PID]
running() { local state; state="$(ps -o stat= -p "${1:-$pid}" 2>/dev/null)"; [ -n "$state" ] && [ "${state#Z}" = "$state" ]; }
gone() { ! running "$@"; }

# The memo file holds exactly these bytes (printf's escapes).
file_is() { cmp -s "$home/kobunote.mem" <(printf '%b' "$1"); }

# ---- the window ----
# Client-area points of the click areas and the memo box, in pixels.
# click_save is the Qt window's ほぞん; the Win32 window's sits elsewhere, and
# its script sets its own after this one.
click_at() { xdotool mousemove --window "$window" "$1" "$2" click 1; }
click_save() { click_at 60 32; }
click_emblem() { click_at 156 32; }
click_finish() { click_at 252 32; }
click_memo() { click_at 156 156; }

# The clipboard holds the text. own_clipboard puts it there, held by an
# xclip of ours, and returns once the clipboard gives it back.
clipboard_is() { [ "$(xclip -selection clipboard -o 2>/dev/null)" = "$1" ]; }
own_clipboard() {
    printf '%s' "$1" | xclip -selection clipboard -i >/dev/null 2>&1 &
    pids+=($!)
    eventually clipboard_is "$1"
}

# A message box titled コブノート is on the display; sets box to it.
box_shown() { box="$(xdotool search --onlyvisible --name '^コブノート$' 2>/dev/null | head -n1)"; [ -n "$box" ]; }
box_gone() { ! box_shown; }
# The height of that box, in pixels: its lines' count shows in it.
box_height() { xwininfo -id "$box" 2>/dev/null | awk '/Height/{print $2}'; }
# The box of that id is gone, even when another one has taken its place.
box_closed() { ! xdotool search --onlyvisible --name '^コブノート$' 2>/dev/null | grep -qx "$1"; }

# Presses the default button of the message box on top.
answer() {
    eventually box_shown || return 1
    local answered="$box"
    xdotool windowactivate --sync "$answered" >/dev/null 2>&1
    xdotool key Return
    eventually box_closed "$answered"
}

# A build with sanitizers reports into the program's output, which each
# start writes to "$work"/log.*.
no_sanitizer_report() {
    if grep -lE 'Sanitizer|runtime error:' "$work"/log.*; then
        grep -hE -A20 'Sanitizer|runtime error:' "$work"/log.* | head -60
        return 1
    fi
}
