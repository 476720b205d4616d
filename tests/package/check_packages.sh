#!/usr/bin/env bash
# What the packages hold, checked as Debian's tools and a Windows user see
# them: lintian, desktop-file-validate and appstreamcli on the .deb, and the
# zip's listing and its guide's bytes.
#   check_packages.sh PATH/TO/kobunote_VERSION_amd64.deb PATH/TO/kobunote-VERSION-windows-x64.zip GUIDE
set -uo pipefail

deb="$1" zip="$2" guide="$3"
. "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"
need_tools check_packages lintian desktop-file-validate appstreamcli dpkg-deb unzip python3 readelf

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Each tool's whole output is shown, so that a warning is seen even when it
# does not fail the check.
shown() {
    local status
    "$@" >"$work/output" 2>&1
    status=$?
    sed 's/^/  | /' "$work/output"
    return "$status"
}

echo "# $(basename "$deb")"
# Running as root is what CI does; lintian's note about it is no finding.
lintian_run() {
    lintian --fail-on error,warning --display-info --pedantic "$deb" 2>&1 |
        grep -v '^running with root privileges is not recommended!$'
    return "${PIPESTATUS[0]}"
}
check "lintian: no error, no warning" shown lintian_run

root="$work/root"
dpkg-deb -x "$deb" "$root"
desktop="$root/usr/share/applications/kobunote.desktop"
check "desktop-file-validate passes" shown desktop-file-validate "$desktop"
metainfo="$(find "$root/usr/share/metainfo" -name '*.metainfo.xml' -print -quit)"
check "appstreamcli validate passes" shown appstreamcli validate --no-net --pedantic "$metainfo"
# The metainfo, the desktop entry and the icons together, as installed.
check "appstreamcli validate-tree passes" shown appstreamcli validate-tree --no-net --pedantic "$root"

has() { [ -f "$root/$1" ]; }
check "holds /usr/bin/kobunote" [ -x "$root/usr/bin/kobunote" ]
# Every library it needs is the system's: a run path would only have the
# loader look somewhere else first, at every start.
no_run_path() {
    readelf -d "$root/usr/bin/kobunote" >"$work/dynamic" || return 1
    ! grep -E '\((RUNPATH|RPATH)\)' "$work/dynamic"
}
check "the program carries no run path" no_run_path
check "holds the manual page in English" has usr/share/man/man1/kobunote.1.gz
check "holds the manual page in Japanese" has usr/share/man/ja/man1/kobunote.1.gz
check "holds the guide" cmp -s "$root/usr/share/doc/kobunote/guide.ja.txt" "$guide"
# The icons' folders say their sizes; each PNG must be drawn at that size.
icons_fit() {
    local icon size width height count=0
    for icon in "$root"/usr/share/icons/hicolor/*/apps/kobunote.png; do
        [ -f "$icon" ] || return 1
        size="$(basename "$(dirname "$(dirname "$icon")")")"
        read -r width height < <(python3 -c 'import struct, sys
data = open(sys.argv[1], "rb").read(24)
print(*struct.unpack(">II", data[16:24]))' "$icon")
        echo "  | $size: ${width}x${height}"
        [ "$size" = "${width}x${height}" ] || return 1
        count=$((count + 1))
    done
    [ "$count" -gt 0 ]
}
check "hicolor icons are the sizes of their folders" icons_fit
depends="$(dpkg-deb -f "$deb" Depends)"
echo "  | Depends: $depends"
check "dependencies come from what the program links" grep -q 'libqt6widgets6 (>= ' <<<"$depends"

echo "# $(basename "$zip")"
check "unzip lists it" shown unzip -l "$zip"
# The names inside, their UTF-8 flag, and the guide's bytes as Notepad
# reads them: a byte-order mark, CR LF breaks, the guide's text.
zip_holds() {
    python3 - "$zip" "$guide" <<'EOF'
import sys, zipfile
archive, guide = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(archive) as z:
    entries = {e.filename: e for e in z.infolist()}
    names = sorted(entries)
    expected = sorted(["kobunote.exe", "はじめにおよみください.txt"])
    if names != expected:
        sys.exit(f"holds {names}, not {expected}")
    text_entry = entries["はじめにおよみください.txt"]
    if not text_entry.flag_bits & 0x800:
        sys.exit("the guide's name is not marked as UTF-8")
    exe = z.read("kobunote.exe")
    pe = int.from_bytes(exe[0x3C:0x40], "little")
    if exe[:2] != b"MZ" or exe[pe:pe + 6] != b"PE\0\0\x64\x86":
        sys.exit("kobunote.exe is not a 64-bit Windows program")
    text = z.read("はじめにおよみください.txt")
source = open(guide, "rb").read()
if not text.startswith(b"\xef\xbb\xbf"):
    sys.exit("the guide has no byte-order mark")
body = text[3:]
lone = body.replace(b"\r\n", b"")
if b"\n" in lone or b"\r" in lone:
    sys.exit("the guide has a line break that is not CR LF")
if body.replace(b"\r\n", b"\n") != source:
    sys.exit("the guide's text is not the guide")
body.decode("utf-8")
lines = body.count(b"\r\n")
print(f"  | kobunote.exe: {len(exe)} bytes; guide: {len(text)} bytes, {lines} lines")
EOF
}
check "holds kobunote.exe and はじめにおよみください.txt (UTF-8, BOM, CR LF)" zip_holds

checks_done check_packages
