#!/usr/bin/env bash
# The .deb as a user gets it: installed with what it depends on into a fresh
# minimal Debian 12 (made with mmdebstrap in a folder of this run's own, no
# container), and /usr/bin/kobunote started there as an ordinary user on an
# Xvfb display of our own. ほぞん must put the memo in that user's data folder,
# made private, and nothing may be written under /usr.
#   installed_run.sh PATH/TO/kobunote_VERSION_amd64.deb
# Needs root (for the chroot) and Debian's package mirrors. With
# KOBUNOTE_SCREENSHOT=FILE.png it also keeps a picture of the window.
set -uo pipefail

deb="$(realpath "$1")"
. "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"
need_tools installed_run mmdebstrap unshare chroot iconv Xvfb openbox xdotool xclip wmctrl
[ "$(id -u)" -eq 0 ] || { echo "installed_run: a chroot needs root" >&2; exit 1; }

work="$(mktemp -d)"
chmod 755 "$work"
root="$work/root"
pids=()
cleanup() {
    kobunote_stop_display
    for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null; done
    wait 2>/dev/null
    # The root's mounts live in a namespace that ended with the program;
    # never follow anything that might still be mounted there.
    rm -rf --one-file-system "$work"
}
trap cleanup EXIT

. "$(dirname "${BASH_SOURCE[0]}")/../../.ci/xdisplay"
export LC_ALL=C.UTF-8

echo "# a minimal Debian 12 with $(basename "$deb") installed by apt"
started=$SECONDS
# A Japanese font that the package's Recommends names, so the window shows
# its text; apt installs no recommended packages here.
if ! mmdebstrap --variant=apt --quiet \
    --hook-dir=/usr/share/mmdebstrap/hooks/file-mirror-automount \
    --include="$deb" --include=fonts-ipafont-gothic \
    bookworm "$root" >"$work/mmdebstrap.log" 2>&1; then
    tail -n 30 "$work/mmdebstrap.log" >&2
    echo "installed_run: the root could not be made" >&2
    exit 1
fi
echo "# made in $((SECONDS - started)) s: $(du -sh --one-file-system "$root" | cut -f1)"

# An ordinary user with an empty home: no ~/.local yet.
user=hanako uid=1000
echo "$user:x:$uid:$uid:Hanako:/home/$user:/bin/sh" >>"$root/etc/passwd"
echo "$user:x:$uid:" >>"$root/etc/group"
install -d -m 755 -o "$uid" -g "$uid" "$root/home/$user"
install -d -m 700 -o "$uid" -g "$uid" "$root/run/user/$uid"
home="$root/home/$user"
memo="$home/.local/share/kobunote/kobunote.mem"

kobunote_start_display "$work" || exit 1

# Everything under /usr as it was before the program ran.
touch "$work/before"
sleep 1

# /proc for the program to find itself, a /dev/shm of its own; both go with
# the mount namespace when the program ends.
start() {
    unshare --mount --propagation private -- /bin/sh -c '
        mount -t proc proc "$1/proc" && mount -t tmpfs -o mode=1777 tmpfs "$1/dev/shm" &&
        exec chroot "$1" /usr/bin/setpriv --reuid="$2" --regid="$2" --clear-groups \
            /usr/bin/env -i HOME="/home/$3" USER="$3" LOGNAME="$3" PATH=/usr/bin:/bin LANG=C.UTF-8 \
                DISPLAY="$4" XDG_RUNTIME_DIR="/run/user/$2" QT_QPA_PLATFORM=xcb \
                /bin/sh -c "cd && exec /usr/bin/kobunote"' \
        sh "$root" "$uid" "$user" "$DISPLAY" >"$work/kobunote.log" 2>&1 &
    # One process from unshare to the program: each execs the next.
    started
}
type_memo() {
    own_clipboard "$1" || return 1
    click_memo
    xdotool key --window "$window" ctrl+a ctrl+v
}
memo_is() { [ -f "$memo" ] && cmp -s "$memo" <(printf '"%s"\r\n' "$1" | iconv -f UTF-8 -t CP932); }
mode_of() { stat -c '%a %u' "$1"; }
usr_untouched() {
    local changed
    changed="$(find "$root/usr" -xdev \( -newer "$work/before" -o -cnewer "$work/before" \) -print)"
    [ -z "$changed" ] || { echo "# written under /usr:"; printf '#   %s\n' "${changed//$root/}"; return 1; }
}

text="installed run 1.00 こぶのーと"
start
check "/usr/bin/kobunote opens its window as $user" [ -n "$window" ]
type_memo "$text"
click_save
check "ほぞん shows its message" eventually box_shown
if [ -n "${KOBUNOTE_SCREENSHOT:-}" ] && command -v import >/dev/null; then
    import -window root "$KOBUNOTE_SCREENSHOT"
fi
answer
check "the memo is in ~/.local/share/kobunote/kobunote.mem" memo_is "$text"
check "the memo is $user's" [ "$(stat -c %u "$memo" 2>/dev/null)" = "$uid" ]
check "the data folder was made private (0700)" [ "$(mode_of "$home/.local/share/kobunote")" = "700 $uid" ]
check "no memo beside /usr/bin/kobunote" [ ! -e "$root/usr/bin/kobunote.mem" ]
check "nothing was written under /usr" usr_untouched

type_memo "$text, finished"
click_finish
check "おわる says it saves and ends" eventually box_shown
answer
check "the program ends" eventually gone
if gone; then
    wait "$pid"
    status=$?
else
    kill -9 "$pid" 2>/dev/null
    status=killed
fi
check "with exit status 0" [ "$status" = 0 ]
check "おわる wrote the memo there" memo_is "$text, finished"
check "still nothing written under /usr" usr_untouched

if [ "$failed" -gt 0 ]; then
    echo "# what the program said:"
    sed 's/^/#   /' "$work/kobunote.log" | tail -n 20
    echo "# the user's files:"
    (cd "$home" && find . -printf '#   %M %u %p\n')
fi
checks_done installed_run
