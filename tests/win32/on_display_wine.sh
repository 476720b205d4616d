#!/usr/bin/env bash
# A Windows test program that makes windows, run under Wine on an Xvfb
# display of its own, in a Wine prefix of its own: Wine makes no window
# without a display, nor in a prefix whose Wine started without one.
#   on_display_wine.sh PATH/TO/PROGRAM.exe [ARGUMENTS...]
set -uo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"
need_tools on_display_wine wine wineboot wineserver Xvfb openbox wmctrl

work="$(mktemp -d)"
pids=()
export WINEPREFIX="$work/prefix" WINEDEBUG="${WINEDEBUG:--all}" WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
    # Wine first, while its display is still there.
    [ -d "$WINEPREFIX" ] && { wineserver -k; wineserver -w; } 2>/dev/null
    kobunote_stop_display
    rm -rf "$work"
}
trap 'cleanup 2>/dev/null' EXIT
. "$(dirname "${BASH_SOURCE[0]}")/../../.ci/xdisplay"
kobunote_start_display "$work"
wineboot -i >/dev/null 2>&1
wine "$@"
