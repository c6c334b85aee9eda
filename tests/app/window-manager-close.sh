#!/usr/bin/env bash
# The standalone app under Xvfb with a window manager (openbox) started after it, so that the
# app's windows were made while no manager ran: closing the "Audio/MIDI Settings" window through
# the manager closes only that window, and the app then still quits on SIGTERM with its state
# saved. Then, started again, its state is saved even when its X connection is cut (a manager or
# xkill killing its client), although the app cannot quit in order then, and it ends without
# crashing.
# Real pointer input throughout (xdotool, through the X server's test extension).
set -uo pipefail

app="$1"
work="$(mktemp -d)"
xvfb=""
wm=""
pid=""
cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
  [ -n "$wm" ] && kill "$wm" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

export HOME="$work/home"
mkdir -p "$HOME"
settings="$HOME/.config/Voltbloom.settings"

source "$(dirname "${BASH_SOURCE[0]}")/private-display.sh"
start_private_display 191 240

fail() {
  echo "FAIL: $*"
  for log in "$work"/app-*.log; do [ -f "$log" ] && { echo "--- $(basename "$log")"; tail -n 20 "$log"; }; done
  exit 1
}

# Runs the command every tenth of a second until it succeeds; false after the given seconds.
wait_until() {
  local deadline=$((SECONDS + $1)); shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

app_runs() { kill -0 "$pid" 2>/dev/null; }
window_exists() { xwininfo -id "$1" >/dev/null 2>&1; }
managed() { wmctrl -l 2>/dev/null | awk '{ print $1 }' | grep -qix "$(printf '0x%08x' "$(($1))")"; }

# A top-level window of the app's own process, by its exact title.
app_window() { xdotool search --all --pid "$pid" --name "^$1\$" 2>/dev/null | head -n 1; }

# The web view: the one named window inside the main window (the web view child's), as its id and
# its X screen position and width. The editor, and so every place clicked below, is laid out
# from its top-left corner.
web_view() {
  local main web
  main="$(app_window Voltbloom)"
  [ -n "$main" ] || return 1
  web="$(xwininfo -tree -id "$main" 2>/dev/null | awk '$1 ~ /^0x/ && $2 ~ /^"/ { print $1; exit }')"
  [ -n "$web" ] || return 1
  xwininfo -id "$web" 2>/dev/null | awk -v id="$web" '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF } /Width:/ { w = $NF }
                                                     END { if (x == "" || y == "") exit 1; print id, x, y, w }'
}

# The page's AUTO GAIN switch as drawn: "on" (gold track, black knob on the right), "off"
# (black knob on the left, grey track), or nothing while the page is not shown.
auto_gain_switch() {
  local view id x y w
  view="$(web_view)" || return 0
  read -r id x y w <<<"$view"
  import -window "$id" -crop 28x1+178+418 -depth 8 txt:- 2>/dev/null | awk '
    { gsub(/[()]/, "", $2) }
    $1 == "0,0:" { split($2, l, ",") }
    $1 == "27,0:" { split($2, r, ",") }
    END {
      gold = (l[1] - 212) ^ 2 + (l[2] - 175) ^ 2 + (l[3] - 55) ^ 2 < 300
      if (gold && r[1] + r[2] + r[3] < 90) print "on"
      else if (l[1] + l[2] + l[3] < 90 && r[1] > 60 && r[1] < 110 && r[1] == r[2] && r[2] == r[3]) print "off"
    }'
}
switch_is() { [ "$(auto_gain_switch)" = "$1" ]; }

click_in_web_view() {
  local view id x y w
  view="$(web_view)" || return 1
  read -r id x y w <<<"$view"
  xdotool mousemove $((x + $1)) $((y + $2)) sleep 0.1 click 1
}

# "Settings..." sits at the right end of the wrapper's muted-input bar, just above the editor.
click_settings_button() {
  local view id x y w
  view="$(web_view)" || return 1
  read -r id x y w <<<"$view"
  xdotool mousemove $((x + w - 40)) $((y - 15)) sleep 0.1 click 1
}

# The saved value of one parameter, from the wrapper's state in the settings file (JUCE's
# base64 of the processor's binary XML).
saved_parameter() {
  python3 - "$settings" "$1" <<'EOF'
import re, sys
text = open(sys.argv[1], encoding="utf-8").read()
block = re.search(r'name="filterState" val="(\d+)\.([^"]*)"', text)
if not block:
    sys.exit(0)
size, chars = int(block.group(1)), block.group(2)
table = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
bits = 0
for i, c in enumerate(chars):
    bits |= table.index(c) << (6 * i)
xml = bits.to_bytes(size + 8, "little")[8:size].split(b"\0")[0].decode()
value = re.search(r'<PARAM id="%s" value="([^"]*)"' % re.escape(sys.argv[2]), xml)
print(value.group(1) if value else "")
EOF
}

start_app() {
  "$app" >"$work/app-$1.log" 2>&1 &
  pid=$!
  # The switch as the state last saved left it: the page is shown and takes input.
  wait_until 180 switch_is "$2" || { app_runs || fail "$1: the app ended at start"; fail "$1: the page never showed AUTO GAIN $2"; }
}

# Flips AUTO GAIN with a real click and waits until the page draws it flipped.
flip_auto_gain() {
  click_in_web_view 193 418 || fail "$1: no web view to click"
  wait_until 30 switch_is "$2" || fail "$1: AUTO GAIN did not turn $2 under a real click"
}

# 1. The manager comes after the app; its close button on the settings window.
start_app dialog on

openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm=$!
main="$(app_window Voltbloom)"
[ -n "$main" ] || fail "no main window"
wait_until 60 managed "$main" || fail "openbox did not manage the app's window"

flip_auto_gain dialog off

dialog=""
for _ in 1 2 3; do
  click_settings_button || fail "no web view to find Settings... by"
  wait_until 20 eval 'dialog="$(app_window "Audio/MIDI Settings")"; [ -n "$dialog" ]' && break
done
[ -n "$dialog" ] || fail "\"Settings...\" did not open the settings window"
wait_until 60 managed "$dialog" || fail "openbox did not manage the settings window"

wmctrl -i -c "$dialog"
wait_until 60 eval '! window_exists "$dialog"' || fail "the settings window stayed after the manager closed it"
# A killed client loses all its windows at once: the main window must have outlived the dialog.
window_exists "$main" || fail "closing the settings window took the app's main window with it"
app_runs || { wait "$pid"; fail "closing the settings window ended the app (status $?)"; }

kill -TERM "$pid"
wait_until 60 eval '! app_runs' || fail "the app did not quit on SIGTERM after the settings window closed"
wait "$pid"
status=$?
pid=""
[ "$status" -eq 0 ] || fail "the app exited with status $status on SIGTERM"
[ "$(saved_parameter autogain)" = "0.0" ] || fail "AUTO GAIN off was not saved on SIGTERM (saved: '$(saved_parameter autogain)')"
echo "settings window closed by the manager: app ran on, quit on SIGTERM with its state saved"

# 2. The app's X connection cut: nothing can quit in order, but the state is saved.
start_app lost-display off
flip_auto_gain lost-display on
main="$(app_window Voltbloom)"
xkill -id "$main" >/dev/null 2>&1 || fail "xkill failed"
wait_until 60 eval '! app_runs' || fail "the app ran on without its X connection"
wait "$pid"
status=$?
pid=""
[ "$(saved_parameter autogain)" = "1.0" ] || fail "AUTO GAIN on was not saved when the X connection was cut (status $status, saved: '$(saved_parameter autogain)')"
# Status 1, as Xlib's own end gives; not a crash while the process was torn down.
[ "$status" -eq 1 ] || fail "the app ended with status $status when its X connection was cut"
echo "X connection cut: state saved, exit status 1"
echo "PASS"
