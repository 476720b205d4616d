#!/usr/bin/env bash
# Where the Windows program keeps its memo when its folder may not be
# written: %APPDATA%\kobunote\kobunote.mem, made when missing; a memo beside
# the program stays the memo. (Wine always sets %APPDATA%, so its absence is
# tested on Linux only.) The probe runs under Wine from a folder that
# Linux refuses to let it write: immutable for root (whom no mode stops),
# read-only otherwise.
#   data_folder_wine.sh PATH/TO/memo_probe.exe
set -uo pipefail

probe="$1"
work="$(mktemp -d)"
locked=""
cleanup() {
    [ -n "$locked" ] && chattr -i "$locked" 2>/dev/null
    [ -n "${made_in_appdata:-}" ] && rm -rf "$made_in_appdata"
    chmod -R u+w "$work" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

. "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"

# Makes the folder one that Wine may not make files in; exit code 77 (a
# skip) where this file system cannot.
lock() {
    if [ "$(id -u)" -eq 0 ]; then
        chattr +i "$1" 2>/dev/null || { echo "data_folder_wine: no immutable folders here; skipped"; exit 77; }
        locked="$1"
    else
        chmod 555 "$1"
    fi
}
unlock() {
    if [ -n "$locked" ]; then chattr -i "$locked"; locked=""; else chmod 755 "$1"; fi
}

wine() { "${CMAKE_CROSSCOMPILING_EMULATOR:-wine}" "$@" 2>/dev/null | tr -d '\r'; }
windows_path() { winepath -w "$1" 2>/dev/null; }
# Wine gives every program the prefix's own %APPDATA%, whatever the
# environment says; a kobunote folder there is someone's memo, never ours to
# remove.
appdata="$(wine cmd /c echo %APPDATA%)"
appdata_unix="$(winepath -u "$appdata" 2>/dev/null)"
if [ -z "$appdata_unix" ] || [ -e "$appdata_unix/kobunote" ]; then
    echo "data_folder_wine: %APPDATA%\\kobunote is there already, or there is no %APPDATA%; skipped"
    exit 77
fi
made_in_appdata="$appdata_unix/kobunote"

program="$work/プログラム"
mkdir "$program"
cp "$probe" "$program/memo_probe.exe"
run() { (cd "$work" && wine "$program/memo_probe.exe" "$@"); }
# What the probe says is what is expected; otherwise it is shown.
says() {
    local expected="$1" got
    shift
    got="$(run "$@")"
    [ "$got" = "$expected" ] || { echo "# memo_probe $*: $got"; return 1; }
}

lock "$program"
check "no memo, a folder it may not write: the memo is in %APPDATA%" \
    says "$appdata\\kobunote\\kobunote.mem" path
check "a save goes there" says "" write 'in the data folder'
check "and reads back from there" says "in the data folder" read
check "the file holds it" \
    cmp -s "$appdata_unix/kobunote/kobunote.mem" <(printf '"in the data folder"\r\n')
check "nothing is made beside the program" [ -z "$(ls -A "$program" | grep -v '^memo_probe.exe$')" ]
unlock "$program"
printf '"beside"\r\n' >"$program/kobunote.mem"
lock "$program"
check "a memo beside the program is the memo, written or not" \
    says "$(windows_path "$program")\\kobunote.mem" path
check "it is read from there" says "beside" read
unlock "$program"

rm "$program/kobunote.mem"
check "a folder it may write keeps the memo beside the program" \
    says "$(windows_path "$program")\\kobunote.mem" path

checks_done data_folder_wine
