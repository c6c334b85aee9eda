#!/usr/bin/env bash
# The standalone app under Xvfb: it shows its window, and on SIGINT and on SIGTERM it quits
# cleanly, saves the wrapper's state and leaves no child process behind.
set -uo pipefail

app="$1"
work="$(mktemp -d)"
trap 'kill "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT

export HOME="$work/home"
mkdir -p "$HOME"

display=""
for n in $(seq 90 140); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "no free X display"; exit 1; }
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
export DISPLAY="$display"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

fail() { echo "FAIL: $*"; exit 1; }

children_of() { pgrep -P "$1" 2>/dev/null; }

run_once() {
  local signal="$1"
  "$app" >"$work/app-$signal.log" 2>&1 &
  local pid=$!

  local shown=""
  for _ in $(seq 300); do
    if xwininfo -root -tree 2>/dev/null | grep -q '"Voltbloom"'; then shown=yes; break; fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$shown" ] || { cat "$work/app-$signal.log"; fail "no Voltbloom window appeared"; }
  sleep 2 # let the web view's child start, when there is one

  local kids
  kids="$(children_of "$pid" | tr '\n' ' ')"

  kill "-$signal" "$pid"
  local status=""
  for _ in $(seq 200); do
    if ! kill -0 "$pid" 2>/dev/null; then wait "$pid"; status=$?; break; fi
    sleep 0.1
  done
  [ -n "$status" ] || { kill -KILL "$pid"; fail "app did not quit on SIG$signal"; }
  [ "$status" -eq 0 ] || { cat "$work/app-$signal.log"; fail "app exited with status $status on SIG$signal"; }

  sleep 0.5
  for kid in $kids; do
    kill -0 "$kid" 2>/dev/null && fail "child process $kid outlived the app after SIG$signal"
  done
  if pgrep -f -- "--juce-gtkwebkitfork-child" >/dev/null && pgrep -f -- "$app --juce-gtkwebkitfork-child" >/dev/null; then
    fail "a web-view child of $app is still running after SIG$signal"
  fi

  local settings="$HOME/.config/Voltbloom.settings"
  [ -f "$settings" ] || fail "no settings file after SIG$signal"
  grep -q 'name="filterState"' "$settings" || fail "the wrapper's state was not saved on SIG$signal"
  echo "SIG$signal: window shown, clean exit, state saved, children: ${kids:-none}"
  rm -f "$settings"
}

run_once INT
run_once TERM
echo "PASS"
