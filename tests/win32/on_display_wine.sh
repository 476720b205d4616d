#!/usr/bin/env bash
# A Windows test program that makes windows, run under Wine on an Xvfb
# display of its own (Wine makes no window without one), in the Wine prefix
# the caller gives.
#   on_display_wine.sh PATH/TO/PROGRAM.exe [ARGUMENTS...]
set -uo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"
need_tools on_display_wine wine Xvfb openbox wmctrl

work="$(mktemp -d)"
pids=()
cleanup() {
    kobunote_stop_display
    rm -rf "$work"
}
trap 'cleanup 2>/dev/null' EXIT
. "$(dirname "${BASH_SOURCE[0]}")/../../.ci/xdisplay"
kobunote_start_display "$work"
WINEDEBUG="${WINEDEBUG:--all}" wine "$@"
