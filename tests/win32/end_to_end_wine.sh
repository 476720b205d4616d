#!/usr/bin/env bash
# The real kobunote.exe under Wine, in a Wine prefix and on an Xvfb display
# with openbox of its own, driven with xdotool and the clipboard as a user
# drives it; what the window shows is read back by window_probe.exe, run in
# the same prefix.
#   end_to_end_wine.sh PATH/TO/kobunote.exe PATH/TO/window_probe.exe
set -uo pipefail

program="$1"
probe_exe="$2"
. "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"
need_tools end_to_end_wine wine wineboot wineserver Xvfb openbox xdotool xclip wmctrl xprop inotifywait iconv cmp

work="$(mktemp -d)"
pids=()
# Quiet, offline and of its own: never another prefix's wineserver.
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
    DBUS_SESSION_BUS_ADDRESS=disabled: LC_ALL=C.UTF-8
cleanup() {
    # Wine first, while its display is still there; the display politely,
    # so that its socket and lock file go too.
    [ -d "$WINEPREFIX" ] && { wineserver -k; wineserver -w; } 2>/dev/null
    kobunote_stop_display
    for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null; done
    wait 2>/dev/null
    chmod -R u+w "$work" 2>/dev/null
    rm -rf "$work"
}
# Quietly: the shell would report each process it killed.
trap 'cleanup 2>/dev/null' EXIT

. "$(dirname "${BASH_SOURCE[0]}")/../../.ci/xdisplay"
kobunote_start_display "$work"

wineboot -i >/dev/null 2>&1
# Japanese glyphs in the edit control and the message boxes.
wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' \
    /v 'MS UI Gothic' /d 'Noto Sans CJK JP' /f >/dev/null 2>&1
cp "$probe_exe" "$work/window_probe.exe"

# What the program shows now (see WindowProbe.cpp for the lines); in short,
# with each text cut after 64 characters.
probe() { wine "$work/window_probe.exe" 2>/dev/null; }
probe_short() { wine "$work/window_probe.exe" --short 2>/dev/null; }
# The fields of the lines of one kind: probed KIND FIELD...
probed() {
    local kind="$1"
    shift
    probe | awk -F'\t' -v kind="$kind" -v fields="$*" \
        'BEGIN { n = split(fields, f, " ") } $1 == kind { line = $(f[1]); for (i = 2; i <= n; i++) line = line " " $(f[i]); print line }'
}
# The text of the control of this class and id, as the probe escapes it.
control_text() { probe | awk -F'\t' -v class="$1" -v id="$2" '$1 == "control" && $3 == class && $4 == id { print $10 }'; }
memo_text() { control_text Edit 105; }
memo_is() { [ "$(memo_text)" = "$1" ]; }
flag_is() { [ "$(control_text Static 106)" = "$1" ]; }
form_field() { probed form "$1"; }
client_height_is() { [ "$(form_field 6)" = "$1" ]; }

# Boxes titled コブノート as the probe sees them: their count, and the text
# of the one shown. (box_shown and box_gone look at the X display.)
boxes() { probe | grep -c '^box' || true; }
box_probed() { [ "$(boxes)" -ge 1 ]; }
no_box_probed() { [ "$(boxes)" = 0 ]; }
box_text() { probe | awk -F'\t' '$1 == "control" && $2 == "#32770" && $3 == "Static" && $4 == 65535 { print $10 }'; }
box_says() { box_probed && [ "$(box_text)" = "$1" ]; }
box_starts_with() { local text; text="$(box_text)" && [ -n "$text" ] && [ "${text:0:${#1}}" = "$1" ]; }

# Starts the copy in $home; sets pid (the wine wrapper keeps it, so wait
# gives the program's exit code) and window (its X window).
start() {
    (cd "$home" && exec wine "$home/kobunote.exe") >/dev/null 2>&1 &
    started
}
# Input goes where the focus is: gives the window the focus.
activate() { xdotool windowactivate "$window" >/dev/null 2>&1; eventually active; }
# Waits for the program to end; sets status to its exit code.
ended() {
    eventually gone || return 1
    wait "$pid"
    status=$?
}

# Presses the default button of the message box, under Wine its own way:
# once the probe sees the box, activated first, since a key goes to the
# active window only, and done once the probe sees none.
box_active() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$box" ]; }
answer() { # [KEYS...], Return by default
    eventually box_probed && eventually box_shown || return 1
    xdotool windowactivate "$box" >/dev/null 2>&1
    eventually box_active || return 1
    xdotool key "${@:-Return}"
    eventually no_box_probed
}

# The Win32 window's ほぞん, in place of the Qt window's.
click_save() { click_at 52 32; }

# A control's field as the probe prints it: control_field CLASS ID FIELD.
control_field() { probe | awk -F'\t' -v class="$1" -v id="$2" -v field="$3" '$1 == "control" && $3 == class && $4 == id { print $field }'; }
# Whether the style (hex) lacks WS_VISIBLE.
hidden_style() { (( (16#$1 & 0x10000000) == 0 )); }
# Whether the accessible state (hex) has STATE_SYSTEM_INVISIBLE: what
# screen readers skip.
invisible_state() { (( (16#$1 & 0x8000) != 0 )); }
# The class and id of the control just before the memo box in the window
# order, as EnumChildWindows walks it.
before_memo_box() { probe | awk -F'\t' '$1 == "control" && $2 == "KobunoteForm1" { if ($3 == "Edit") { print before; exit } before = $3 " " $4 }'; }

# The strip as the screen shows it: each button's frame ends exactly at its
# click area's edges, and the emblem's face lies within its click area.
strip_fields() { probed strip 2 3 4 5 6 7 8; }
buttons_on_click_areas() {
    strip_fields | awk '
        { area = $2 "," $3 "," $4 "," $5 }
        $1 != 102 { if ($6 != area) bad = 1; buttons++ }
        $1 == 102 { split($7, f, ","); if (f[1] < $2 || f[2] < $3 || f[1] + f[3] > $2 + $4 || f[2] + f[4] > $3 + $5 || f[3] < $4 / 2) bad = 1; faces++ }
        END { exit !(buttons == 2 && faces == 1 && !bad) }'
}
# The sizes of the icons the window gives the window manager: "16 32".
icon_sizes() { xprop -id "$window" _NET_WM_ICON | grep -o 'Icon ([0-9]* x' | grep -o '[0-9]*' | sort -n | tr '\n' ' ' | sed 's/ $//'; }
# The DOS attributes Wine keeps for the memo file, as attrib lists them.
memo_attributes() { wine attrib "$(winepath -w "$home/kobunote.mem" 2>/dev/null)" 2>/dev/null | cut -c1-10 | tr -d ' \r'; }
# No box of ours shows an icon; an error box shows the system's error icon.
no_box_icon() { [ "$(probe | awk -F'\t' '$2 == "#32770" && $10 ~ /^<icon/' | wc -l)" = 0 ]; }
error_icon() { [ "$(probe | awk -F'\t' '$2 == "#32770" && $10 == "<icon error>"' | wc -l)" = 1 ]; }

# Puts text on the clipboard, served by xclip until another owner takes it.
clipboard_holds() { [ "$(xclip -selection clipboard -o 2>/dev/null | md5sum)" = "$(md5sum <"$1")" ]; }
to_clipboard() { # FILE
    xclip -quiet -selection clipboard -i "$1" >/dev/null 2>&1 &
    pids+=($!)
    eventually clipboard_holds "$1"
}
# Replaces the memo box's text with the file's, through Ctrl+A and Ctrl+V.
paste_memo() { # FILE EXPECTED-ESCAPED-TEXT
    to_clipboard "$1" || return 1
    click_memo
    xdotool key ctrl+a ctrl+v
    eventually memo_is "$2"
}

# ---- start-up: the window, its place and its controls ----
setup main '"stored memo\r\n\x82\xb1\x82\xd4"\r\n'
start
check "window titled こぶのーと opens and takes the focus" [ -n "$window" ]
check "client area at 178,414, 313 x 250" [ "$(probed form 3 4 5 6)" = "178 414 313 250" ]
style=$((16#$(form_field 7)))
check "caption and system menu only: no resizing, no minimise, no maximise" \
    [ $((style & 0x00C80000)) = $((0x00C80000)) -a $((style & 0x00070000)) = 0 ]
check "the window manager is told: no minimise, no maximise, no resizing" \
    bash -c "funcs=\$(xprop -id $window _MOTIF_WM_HINTS | sed 's/.*= //' | cut -d, -f2); (( (funcs & 0x1a) == 0 ))"
check "the memo box has the focus" [ "$(form_field 9)" = Edit ]
# Class, id, place in its parent, text: Picture1, the three click areas
# inside it, Label1, txt1, txtFlag out of sight right of the client area,
# and the memo box's name for screen readers, of no size.
expected_controls="KobunoteForm1 KobunotePictureBox 0 8 8 297 49 
KobunotePictureBox KobunoteClickArea 101 16 8 73 33 ほぞん
KobunotePictureBox KobunoteClickArea 102 112 0 73 49 こぶ (まきあげ)
KobunotePictureBox KobunoteClickArea 103 208 8 73 33 おわる
KobunoteForm1 Static 104 152 56 153 17 こぶのーと Ver 1.00.0001
KobunoteForm1 Edit 105 8 72 297 169 
KobunoteForm1 Static 106 328 16 9 17 1
KobunoteForm1 Static 107 0 0 0 0 メモ"
controls() { probe | awk -F'\t' '$1 == "control" { print $2, $3, $4, $5, $6, $7, $8, ($3 == "Edit" ? "" : $10) }' | sort; }
check "controls at their design places, the click areas named" [ "$(controls)" = "$(sort <<<"$expected_controls")" ]
edit_style=$((16#$(probed control 3 9 | awk '$1 == "Edit" { print $2 }')))
# ES_MULTILINE and WS_VSCROLL; neither WS_HSCROLL nor ES_AUTOHSCROLL, so
# lines wrap.
check "memo box: multi-line, vertical scroll bar, word wrap" \
    [ $((edit_style & 0x00200004)) = $((0x00200004)) -a $((edit_style & 0x00100080)) = 0 ]
check "stored memo shows in the memo box, line break and Japanese" memo_is 'stored memo\r\nこぶ'
# The memo box's state after an ordinary open: its length, the caret at the
# start, the first row in sight, not modified, nothing to undo, taking keys.
edit_state() { probe_short | awk -F'\t' '$1 == "edit" && $2 == 105 { print $3, $4, $5, $6, $7, $8 }'; }
opened_state="$(edit_state)"
check "an ordinary open: the caret at the start, the first row in sight, not modified, no undo, not read-only" \
    [ "$opened_state" = "15 0,0 0 0 0 0" ]

# ---- screen readers, through oleacc as they read the window ----
check "the memo box is named メモ" [ "$(control_field Edit 105 11)" = メモ ]
check "...by a label just before it in the window order" [ "$(before_memo_box)" = "Static 107" ]
check "...which is never shown" hidden_style "$(control_field Static 107 9)"
check "the roll-up flag is never visible" hidden_style "$(control_field Static 106 9)"
check "...and screen readers skip it" invisible_state "$(control_field Static 106 12)"
check "the click areas are named as the buttons under them" \
    [ "$(probe | awk -F'\t' '$3 == "KobunoteClickArea" { print $11 }' | tr '\n' ,)" = "ほぞん,こぶ (まきあげ),おわる," ]

# ---- the strip and the icons at 96 dpi ----
check "the strip's buttons lie exactly under the click areas" buttons_on_click_areas
check "the window's icons: 16 and 32 pixels" [ "$(icon_sizes)" = "16 32" ]

printf 'ペーストした日本語\nです' >"$work/pasted.txt"
check "pasted Japanese replaces the memo (Ctrl+A, Ctrl+V)" paste_memo "$work/pasted.txt" 'ペーストした日本語\r\nです'
xdotool key End
xdotool type --delay 20 ' typed 123'
check "typed text goes into the memo box" eventually memo_is 'ペーストした日本語\r\nです typed 123'

# ---- ほぞん ----
click_save
check "ほぞん says ほぞんしました。 in a box titled コブノート" eventually box_says "ほぞんしました。"
check "the memo is on disk, exactly, while the box is up" \
    file_is '"\x83\x79\x81\x5b\x83\x58\x83\x67\x82\xb5\x82\xbd\x93\xfa\x96\x7b\x8c\xea\r\n\x82\xc5\x82\xb7 typed 123"\r\n'
check "one OK button" [ "$(probe | awk -F'\t' '$2 == "#32770" && $3 == "Button" { print $4, $10 }')" = "1 OK" ]
check "no icon" no_box_icon
answer
check "the program runs on after a save" running
check "the memo box keeps its text" memo_is 'ペーストした日本語\r\nです typed 123'

# A press on ほぞん released outside it is no click: the emblem's click that
# follows is handled, which it could not be under a message box.
xdotool mousemove --window "$window" 52 32 mousedown 1 mousemove --window "$window" 52 150 mouseup 1

# ---- roll-up ----
click_emblem
check "the emblem rolls the window up to 965 twips" eventually client_height_is 64
check "a press released outside ほぞん saved nothing" no_box_probed
check "rolled up: the flag is 0, the place kept" [ "$(control_text Static 106) $(probed form 3 4 5)" = "0 178 414 313" ]
check "rolled up, the window keeps the focus, neither the memo box nor a click area" \
    [ "$(form_field 9)" = KobunoteForm1 ]
memo_before="$(memo_text)"
xdotool type --delay 20 'lost'
xdotool key BackSpace Return ctrl+v
check "keys typed while rolled up never reach the memo" memo_is "$memo_before"
click_emblem
check "the second click unrolls it" eventually client_height_is 250
check "unrolled: the flag is 1" flag_is 1
check "unrolled, the memo box has the focus back" [ "$(form_field 9)" = Edit ]

# ---- Ctrl+S ----
click_memo
xdotool key End
xdotool type --delay 20 '!'
xdotool key ctrl+s
check "Ctrl+S saves as ほぞん does" eventually box_says "ほぞんしました。"
check "Ctrl+S wrote the memo" \
    file_is '"\x83\x79\x81\x5b\x83\x58\x83\x67\x82\xb5\x82\xbd\x93\xfa\x96\x7b\x8c\xea\r\n\x82\xc5\x82\xb7 typed 123!"\r\n'
answer

# ---- a second start raises the first ----
main_pid="$pid"
main_window="$window"
# Another folder's copy, another memo: it runs beside the first, in front.
setup other
start
other_pid="$pid"
other_window="$window"
home="$work/main"
(cd "$home" && exec wine "$home/kobunote.exe") >/dev/null 2>&1 &
pid=$!
pids+=("$pid")
check "a second start for the same memo ends at once" ended
check "...with exit code 0" [ "$status" = 0 ]
# Wine raises the X window, but leaves the X input focus where it was (and
# so its own idea of the foreground window follows the focus back).
on_top_is() { [ "$(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/.*, //')" = "$(printf '0x%x' "$1")" ]; }
on_top() { on_top_is "$main_window"; }
check "...and brings the first to the front" eventually on_top
check "two memos, two windows" [ "$(probe | grep -c '^form')" = 2 ]
pid="$other_pid"
window="$other_window"
activate
eventually on_top_is "$window"
click_finish
answer
check "the other folder's copy ends by itself" ended
pid="$main_pid"
window="$main_window"
home="$work/main"
activate
check "the first copy runs on" running

# ---- おわる ----
inotifywait -m -e moved_to -e close_write --format '%e %f' "$home" >"$work/events" 2>"$work/watching" &
pids+=($!)
eventually grep -q 'Watches established' "$work/watching"
printf 'おわり' >"$work/finished.txt"
check "a new memo pasted" paste_memo "$work/finished.txt" 'おわり'
click_finish
check "おわる says ほぞんしておわります。" eventually box_says "ほぞんしておわります。"
check "...in one box" [ "$(boxes)" = 1 ]
answer
check "after OK the program is gone" ended
check "...with exit code 0" [ "$status" = 0 ]
check "おわる wrote the memo" file_is '"\x82\xa8\x82\xed\x82\xe8"\r\n'
check "...once" [ "$(grep -c 'MOVED_TO kobunote.mem' "$work/events")" = 1 ]
check "no temporary file is left" [ "$(ls -A "$home")" = "$(printf 'kobunote.exe\nkobunote.mem')" ]

# ---- closing through the window manager, rolled up ----
setup closing '"before"\r\n'
start
printf 'closed by the window manager' >"$work/closing.txt"
check "a new memo pasted" paste_memo "$work/closing.txt" 'closed by the window manager'
click_emblem
eventually client_height_is 64
wmctrl -i -c "$window"
check "closing says ほぞんしておわります。" eventually box_says "ほぞんしておわります。"
answer
check "after OK the program is gone, with 0" ended
check "...with exit code 0" [ "$status" = 0 ]
check "closing rolled up wrote the whole memo" file_is '"closed by the window manager"\r\n'

# ---- a read-only memo file ----
setup readonly '"old memo"\r\n'
chmod 444 "$home/kobunote.mem"
start
printf 'cannot be saved' >"$work/readonly.txt"
check "a new memo pasted" paste_memo "$work/readonly.txt" 'cannot be saved'
click_save
check "a failed save shows the error box" eventually box_starts_with "ほぞんできませんでした。"
check "...with the error icon" error_icon
names_file() { [[ "$(box_text)" == *'\\readonly\\kobunote.mem\n'* ]]; }
check "...naming the memo file" names_file
# The step's words say it all; the system would only say "access denied".
says_read_only() { [[ "$(box_text)" == *'kobunote.mem\nメモのファイルは よみとりせんようです。' ]]; }
check "...and that it is read-only" says_read_only
answer
check "the program stays" running
check "the old memo is unchanged" file_is '"old memo"\r\n'
check "the memo box keeps its text" memo_is 'cannot be saved'
click_finish
answer # the error
check "finish after a failed write asks ほぞんせずにおわりますか。" eventually box_says "ほぞんせずにおわりますか。"
check "...a question, with no icon" no_box_icon
check "...with はい and いいえ, いいえ the default" \
    [ "$(probe | awk -F'\t' '$1 == "box" { print $7 } $3 == "Button" { print $4, $10 }' | tr '\n' ,)" = "7,6 はい,7 いいえ," ]
answer
check "いいえ: the program stays" running
check "...the memo box keeps its text" memo_is 'cannot be saved'
click_finish
answer # the error
eventually box_says "ほぞんせずにおわりますか。"
answer shift+Tab Return
check "はい: the program ends without the memo, with 0" ended
check "...with exit code 0" [ "$status" = 0 ]
check "...the old memo unchanged" file_is '"old memo"\r\n'

# ---- a memo of 100,000 characters ----
setup long
start
# 2,000 lines of 49 kana and kanji and a line break: 100,000 characters.
line="あいうえおかきくけこさしすせそたちつてとなにぬねの日本語のメモはいつまでもながくつづきますよね。ABC"
line="${line:0:49}"
for _ in $(seq 2000); do printf '%s\n' "$line"; done >"$work/long.txt"
to_clipboard "$work/long.txt"
click_memo
xdotool key ctrl+a ctrl+v
memo_length_is() { [ "$(memo_text | tr -d '\n' | wc -m)" = "$1" ]; }
# Each line: 49 characters and \r\n as four escaped ones.
check "100,000 characters pasted whole" eventually memo_length_is $((2000 * 53))
click_save
eventually box_says "ほぞんしました。"
answer
{ printf '"'; sed 's/$/\r/' "$work/long.txt" | iconv -f UTF-8 -t CP932; printf '"\r\n'; } >"$work/long.expected"
check "100,000 characters saved whole" cmp -s "$home/kobunote.mem" "$work/long.expected"
click_finish
answer
ended

# ---- one long line with no place to break ----
# 20,000 letters and digits, as base64 without its signs, after what a rich
# text file starts with: shown as it is, and saved byte for byte.
{ printf '{\\rtf1 '; base64 -w0 </dev/urandom | tr -d '+/=' | head -c 20000; } >"$work/unbroken.txt"
setup unbroken
{ printf '"'; cat "$work/unbroken.txt"; printf '"\r\n'; } >"$home/kobunote.mem"
start
check "a line of 20,000 letters and digits shows whole, as it is" \
    eventually memo_is "$(sed 's/\\/\\\\/g' "$work/unbroken.txt")"
click_memo
xdotool key ctrl+End
xdotool type --delay 20 '!'
click_save
eventually box_says "ほぞんしました。"
answer
{ printf '"'; cat "$work/unbroken.txt"; printf '!"\r\n'; } >"$work/unbroken.expected"
check "...and is saved byte for byte, with the key typed at its end" cmp -s "$home/kobunote.mem" "$work/unbroken.expected"
click_finish
answer
ended

# ---- a memo that cannot be read, for a Japanese user ----
setup unreadable
# A loop of links cannot be opened, even by root.
ln -s loop "$home/kobunote.mem"
ln -s kobunote.mem "$home/loop"
# Wine takes the user's language from the locale.
(cd "$home" && LC_ALL=ja_JP.UTF-8 exec wine "$home/kobunote.exe") >/dev/null 2>&1 &
pid=$!
pids+=("$pid")
check "a memo that cannot be read: the error box" eventually box_starts_with "メモをよみこめませんでした。"
check "...with the error icon" error_icon
check "...and no window" [ "$(probe | grep -c '^form')" = 0 ]
# The last line: the system's reason, from FormatMessageW.
reason_in_japanese() { local reason; reason="$(box_text | sed 's/.*\\n//')"; [ -n "$reason" ] && ! grep -q '[A-Za-z]' <<<"$reason"; }
check "...the system's reason in the user's language" reason_in_japanese
# The display has no Japanese locale, so Wine names the box in
# _NET_WM_NAME alone: found as the program's one window, and answered so.
box_of_program() { box="$(xdotool search --all --onlyvisible --pid "$pid" 2>/dev/null | head -n1)"; [ -n "$box" ]; }
eventually box_of_program && xdotool windowactivate "$box" >/dev/null 2>&1 && eventually box_active && xdotool key Return
check "...then the program ends" ended
check "...with exit code 1" [ "$status" = 1 ]

# ---- killed outright: the next start brings the text back ----
setup killed '"old memo"\r\n'
start
printf 'typed before the kill\nこぶ' >"$work/killed.txt"
check "a new memo pasted" paste_memo "$work/killed.txt" 'typed before the kill\r\nこぶ'
# In %LOCALAPPDATA%\kobunote, once typing has paused: the journal whose
# note names this memo (the read-only memo's, above, was kept at its end).
journal() {
    local note
    for note in "$WINEPREFIX"/drive_c/users/*/AppData/Local/kobunote/journal-*.txt; do
        head -n1 "$note" 2>/dev/null | grep -qF '\killed\kobunote.mem' && printf '%s' "${note%.txt}.mem"
    done
}
journal_holds() {
    local journal
    journal="$(journal)"
    [ -f "$journal" ] && cmp -s "$journal" <(printf '"typed before the kill\r\n\x82\xb1\x82\xd4"\r\n')
}
journal_gone() { [ -z "$(journal)" ]; }
check "the journal holds it, in the memo's own form" eventually journal_holds
# As taskkill /F ends a program: nothing of it runs any more.
kill -9 "$pid"
ended 2>/dev/null
check "the memo file still holds the old memo" file_is '"old memo"\r\n'
(cd "$home" && exec wine "$home/kobunote.exe") >/dev/null 2>&1 &
pid=$!
pids+=("$pid")
check "the next start says the text is back, before its window" \
    eventually box_says "まえに ほぞんされずにおわったメモを もどしました。"
check "...with no window yet" [ "$(probe | grep -c '^form')" = 0 ]
answer
eventually find_window && eventually active
check "the window opens with the text typed before the kill" memo_is 'typed before the kill\r\nこぶ'
check "the memo file is left as it was until ほぞん" file_is '"old memo"\r\n'
click_save
check "ほぞん writes the text brought back" eventually box_says "ほぞんしました。"
check "...into the memo file" file_is '"typed before the kill\r\n\x82\xb1\x82\xd4"\r\n'
answer
check "...and drops the journal" eventually journal_gone
click_finish
answer
ended

# ---- 120, 144 and 192 dpi ----
# Wine's display DPI, for this prefix only: every control scaled from its
# twips, the strip drawn for that DPI with its buttons under the click
# areas, the icons at the sizes for that DPI, and the window moved up onto
# the 768-pixel screen where it must be.
#   at_dpi DPI "LEFT WIDTH HEIGHT" ROLLED-UP-HEIGHT ICON-SIZES EMBLEM-X FINISH-X Y CONTROLS
at_dpi() {
    local dpi="$1" client="$2" rolled="$3" icons="$4" emblem_x="$5" finish_x="$6" y="$7" expected="$8"
    local height="${client##* }"
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
    wineserver -k
    wineserver -w
    setup "dpi$dpi" '"x"\r\n'
    start
    check "$dpi dpi: client area $client (left, width, height)" [ "$(probed form 3 5 6)" = "$client" ]
    check "...kept on the screen" [ $(($(form_field 4) + height)) -le 768 ]
    check "...every control scaled from its twips" [ "$(controls)" = "$(sort <<<"$expected")" ]
    check "...the strip drawn for $dpi dpi, its buttons exactly under the click areas" buttons_on_click_areas
    check "...the window's icons at the sizes for $dpi dpi: $icons" [ "$(icon_sizes)" = "$icons" ]
    click_at "$emblem_x" "$y"
    check "...the emblem's click area rolls up to 965 twips" eventually client_height_is "$rolled"
    click_at "$emblem_x" "$y"
    eventually client_height_is "$height"
    click_at "$finish_x" "$y"
    check "...おわる's click area ends" eventually box_says "ほぞんしておわります。"
    answer
    ended
}
at_dpi 120 "223 391 313" 80 "20 40" 195 316 40 "KobunoteForm1 KobunotePictureBox 0 10 10 371 61 
KobunotePictureBox KobunoteClickArea 101 20 10 91 41 ほぞん
KobunotePictureBox KobunoteClickArea 102 140 0 91 61 こぶ (まきあげ)
KobunotePictureBox KobunoteClickArea 103 260 10 91 41 おわる
KobunoteForm1 Static 104 190 70 191 21 こぶのーと Ver 1.00.0001
KobunoteForm1 Edit 105 10 90 371 211 
KobunoteForm1 Static 106 410 20 11 21 1
KobunoteForm1 Static 107 0 0 0 0 メモ"
at_dpi 144 "267 470 375" 97 "24 48" 234 379 48 "KobunoteForm1 KobunotePictureBox 0 12 12 446 74 
KobunotePictureBox KobunoteClickArea 101 24 12 110 50 ほぞん
KobunotePictureBox KobunoteClickArea 102 168 0 110 74 こぶ (まきあげ)
KobunotePictureBox KobunoteClickArea 103 312 12 110 50 おわる
KobunoteForm1 Static 104 228 84 230 26 こぶのーと Ver 1.00.0001
KobunoteForm1 Edit 105 12 108 446 254 
KobunoteForm1 Static 106 492 24 14 26 1
KobunoteForm1 Static 107 0 0 0 0 メモ"
at_dpi 192 "356 626 500" 129 "32 64" 312 505 64 "KobunoteForm1 KobunotePictureBox 0 16 16 594 98 
KobunotePictureBox KobunoteClickArea 101 32 16 146 66 ほぞん
KobunotePictureBox KobunoteClickArea 102 224 0 146 98 こぶ (まきあげ)
KobunotePictureBox KobunoteClickArea 103 416 16 146 66 おわる
KobunoteForm1 Static 104 304 112 306 34 こぶのーと Ver 1.00.0001
KobunoteForm1 Edit 105 16 144 594 338 
KobunoteForm1 Static 106 656 32 18 34 1
KobunoteForm1 Static 107 0 0 0 0 メモ"
wine reg delete 'HKCU\Control Panel\Desktop' /v LogPixels /f >/dev/null 2>&1
wineserver -k
wineserver -w

# ---- a hidden, system memo file ----
# Marks of Windows on an ordinary file: read and saved as any memo, the
# marks kept.
setup hidden '"hidden memo"\r\n'
# Wine's attrib takes one mark a call.
for mark in +h +s; do wine attrib "$mark" "$(winepath -w "$home/kobunote.mem" 2>/dev/null)" >/dev/null 2>&1; done
check "a memo marked hidden and system" [ "$(memo_attributes)" = "ASH" ]
start
check "...shows in the memo box" eventually memo_is 'hidden memo'
printf 'saved hidden' >"$work/hidden.txt"
check "a new memo pasted" paste_memo "$work/hidden.txt" 'saved hidden'
click_save
check "...saves as any memo" eventually box_says "ほぞんしました。"
check "...with no icon" no_box_icon
check "...the new memo on disk" file_is '"saved hidden"\r\n'
check "...still hidden and system" [ "$(memo_attributes)" = "ASH" ]
answer
click_finish
answer
ended

# ---- a memo at a path longer than MAX_PATH ----
# Wine takes any length; on Windows the program gives such paths in their
# \\?\ form (see LongPath.h).
folders="long"
for i in 1 2 3 4; do folders="$folders/$(printf "folder$i-%.0s" $(seq 8))"; done
setup "$folders" '"far away"\r\n'
# Z: and the Unix path, as Wine names it (winepath itself stops at 260),
# and \kobunote.mem.
check "the memo's path is over 260 characters" [ $((2 + ${#home} + 13)) -gt 260 ]
start
check "...its memo shows" eventually memo_is 'far away'
printf 'saved far away' >"$work/far.txt"
check "a new memo pasted" paste_memo "$work/far.txt" 'saved far away'
click_finish
check "...おわる saves it" eventually box_says "ほぞんしておわります。"
answer
ended
check "...the new memo on disk, no temporary file left" \
    [ "$(file_is '"saved far away"\r\n' && ls -A "$home" | tr '\n' ' ')" = "kobunote.exe kobunote.mem " ]

# ---- a large memo: the window answers from the start ----
# 50,000 lines of 40 kana and kanji: 4 MB in code page 932, which the memo
# box takes whole as it opens, laying out only what is in sight.
line="こぶのーとの大きなメモはすこしずつはこにはいりますそのあいだもまどはこたえます"
yes "$line" | head -n 50000 | sed 's/$/\r/' | iconv -f UTF-8 -t CP932 >"$work/large.text"
{ printf '"'; cat "$work/large.text"; printf '"\r\n'; } >"$work/large.mem"
large_shown="$(yes "$line\\r\\n" | head -n 50000 | tr -d '\n')"
taking_keys() { [ "$(edit_state | cut -d' ' -f6)" = 0 ]; }

setup large
cp "$work/large.mem" "$home/kobunote.mem"
start
large_pid="$pid"
large_window="$window"
check "a 4 MB memo: the window opens with the box taking keys" taking_keys
inotifywait -m -e moved_to --format '%e %f' "$home" >"$work/large.events" 2>"$work/large.watching" &
pids+=($!)
eventually grep -q 'Watches established' "$work/large.watching"
click_save
check "ほぞん at once says ほぞんしました。" eventually box_says "ほぞんしました。"
check "...having written the memo file" grep -q 'MOVED_TO kobunote.mem' "$work/large.events"
check "...with the whole memo as read, byte for byte" cmp -s "$home/kobunote.mem" "$work/large.mem"
answer
# Another program's window in front (Wine's notepad: no window of ours for
# the probe to see), then a second start.
wine notepad >/dev/null 2>&1 &
notepad=$!
pids+=("$notepad")
notepad_window() { notepad_window="$(xdotool search --onlyvisible --name 'Notepad' 2>/dev/null | head -n1)"; [ -n "$notepad_window" ]; }
eventually notepad_window && xdotool windowactivate "$notepad_window" >/dev/null 2>&1
eventually on_top_is "$notepad_window"
(cd "$home" && exec wine "$home/kobunote.exe") >/dev/null 2>&1 &
pid=$!
pids+=("$pid")
check "a second start ends by itself" ended
check "...with exit code 0" [ "$status" = 0 ]
check "...and brings the first to the front" eventually on_top_is "$large_window"
kill "$notepad" 2>/dev/null
pid="$large_pid"
window="$large_window"
check "the box holds exactly the memo" memo_is "$large_shown"
check "...the caret, the rows in sight, the modified flag and the undo as after an ordinary open" \
    [ "$(edit_state | cut -d' ' -f2-)" = "$(cut -d' ' -f2- <<<"$opened_state")" ]
check "...and nothing written since the save" [ "$(grep -c 'MOVED_TO kobunote.mem' "$work/large.events")" = 1 ]
activate
click_memo
xdotool key ctrl+Home
xdotool type --delay 20 'x'
memo_starts_with() { local text; text="$(probe_short | awk -F'\t' '$1 == "control" && $3 == "Edit" && $4 == 105 { print $10 }')"; [ "${text:0:${#1}}" = "$1" ]; }
check "a key typed goes into the box" eventually memo_starts_with "x$line"
click_save
eventually box_says "ほぞんしました。"
{ printf '"x'; cat "$work/large.text"; printf '"\r\n'; } >"$work/large.typed"
check "...and is saved with the memo" cmp -s "$home/kobunote.mem" "$work/large.typed"
answer
click_finish
answer
check "...then おわる ends it" ended

# Closed as soon as it opens: a normal end, with the memo as read.
setup large-closed
cp "$work/large.mem" "$home/kobunote.mem"
start
wmctrl -i -c "$window"
check "closed as soon as it opens with 4 MB, says ほぞんしておわります。" eventually box_says "ほぞんしておわります。"
answer
check "...and ends" ended
check "...with exit code 0" [ "$status" = 0 ]
check "...the memo file holds the memo as read, byte for byte" cmp -s "$home/kobunote.mem" "$work/large.mem"

# The session ends as soon as it opens: answered at once, the memo file
# left as read, no box.
setup large-session
cp "$work/large.mem" "$home/kobunote.mem"
start
wine wineboot --end-session >/dev/null 2>&1
check "the session ends as soon as it opens with 4 MB: the program ends by itself" ended
check "...with exit code 0" [ "$status" = 0 ]
check "...the memo file holds the memo as read, byte for byte" cmp -s "$home/kobunote.mem" "$work/large.mem"

# ---- a 1 MB memo on one line ----
# 512 Ki kana and kanji (39 a row, 13,444 rows joined) with no line break: the box lays out what is in
# sight only; a key at the very end goes in and is saved byte for byte.
yes "$line" | head -n 13444 | tr -d '\n' | head -c $((524288 * 3)) | iconv -f UTF-8 -t CP932 >"$work/long.text"
{ printf '"'; cat "$work/long.text"; printf '"\r\n'; } >"$work/long.mem"
setup long
cp "$work/long.mem" "$home/kobunote.mem"
start
check "a 1 MB one-line memo opens, the box taking keys" taking_keys
check "...all of it in the box" [ "$(edit_state | cut -d' ' -f1)" = 524288 ]
activate
click_memo
xdotool key ctrl+End
xdotool type --delay 20 'z'
memo_length_is() { [ "$(edit_state | cut -d' ' -f1)" = "$1" ]; }
check "...a key at its end goes in" eventually memo_length_is 524289
click_save
eventually box_says "ほぞんしました。"
{ printf '"'; cat "$work/long.text"; printf 'z"\r\n'; } >"$work/long.typed"
check "...and is saved byte for byte" cmp -s "$home/kobunote.mem" "$work/long.typed"
answer
click_finish
answer
check "...then おわる ends it" ended

# ---- the session ends ----
setup session '"before"\r\n'
start
printf 'saved as the session ends' >"$work/session.txt"
check "a new memo pasted" paste_memo "$work/session.txt" 'saved as the session ends'
wine wineboot --end-session >/dev/null 2>&1
# A box would wait for someone to press OK, and the program would not end.
check "the end of the session: the program ends by itself" ended
check "...with exit code 0" [ "$status" = 0 ]
check "...the memo saved first" file_is '"saved as the session ends"\r\n'

checks_done end_to_end_wine
