#!/usr/bin/env bash
# The standalone app under Xvfb: it shows its window, and on SIGINT and on SIGTERM it quits
# cleanly, saves the wrapper's state and leaves no process behind (the web view's child and the
# WebKit helpers it starts included); started as process 1, its web view still runs.
set -uo pipefail

app="$1"
work="$(mktemp -d)"
trap 'kill "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT

export HOME="$work/home"
mkdir -p "$HOME"

source "$(dirname "${BASH_SOURCE[0]}")/private-display.sh"
start_private_display 90 140

fail() { echo "FAIL: $*"; exit 1; }

# The page's own reveal in the app's log: by then the web view's child and the WebKit helpers
# it starts are all running.
page_shown_in() { log_shows "$2" "$1" "TIMING: hideLoadingOverlay called"; }

children_of() { pgrep -P "$1" 2>/dev/null; }

# Every process below one: the web view's child and the WebKit helpers it starts.
descendants_of() {
  local kid
  for kid in $(children_of "$1"); do
    echo "$kid"
    descendants_of "$kid"
  done
}

# Waits up to ten seconds for all the given processes to be gone; prints those left.
still_running_after_wait() {
  local left=""
  for _ in $(seq 100); do
    left=""
    for p in "$@"; do kill -0 "$p" 2>/dev/null && left="$left $p"; done
    [ -z "$left" ] && return 0
    sleep 0.1
  done
  echo "$left"
}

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
  page_shown_in "$work/app-$signal.log" "$pid" || { cat "$work/app-$signal.log"; fail "the page never showed itself"; }

  local kids
  kids="$(descendants_of "$pid" | tr '\n' ' ')"

  kill "-$signal" "$pid"
  local status=""
  for _ in $(seq 200); do
    if ! kill -0 "$pid" 2>/dev/null; then wait "$pid"; status=$?; break; fi
    sleep 0.1
  done
  [ -n "$status" ] || { kill -KILL "$pid"; fail "app did not quit on SIG$signal"; }
  [ "$status" -eq 0 ] || { cat "$work/app-$signal.log"; fail "app exited with status $status on SIG$signal"; }

  local left
  # shellcheck disable=SC2086
  left="$(still_running_after_wait $kids)"
  [ -z "$left" ] || fail "processes started by the app outlived it after SIG$signal:$left ($(ps -o pid=,args= -p "${left// /,}" 2>/dev/null | cut -c1-80 | tr '\n' ';'))"
  if pgrep -f -- "--juce-gtkwebkitfork-child" >/dev/null && pgrep -f -- "$app --juce-gtkwebkitfork-child" >/dev/null; then
    fail "a web-view child of $app is still running after SIG$signal"
  fi

  local settings="$HOME/.config/Voltbloom.settings"
  [ -f "$settings" ] || fail "no settings file after SIG$signal"
  grep -q 'name="filterState"' "$settings" || fail "the wrapper's state was not saved on SIG$signal"
  echo "SIG$signal: window shown, clean exit, state saved, children: ${kids:-none}"
  rm -f "$settings"
}

# As process 1 of its own PID namespace (a container's entry point): the web view's child must
# not take "my parent is process 1" for "my parent died".
run_as_process_one() {
  unshare --pid --fork --kill-child "$app" >"$work/app-pid1.log" 2>&1 &
  local outer=$!

  local shown=""
  for _ in $(seq 300); do
    if xwininfo -root -tree 2>/dev/null | grep -q '"Voltbloom"'; then shown=yes; break; fi
    kill -0 "$outer" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$shown" ] || { cat "$work/app-pid1.log"; fail "no Voltbloom window appeared as process 1"; }
  page_shown_in "$work/app-pid1.log" "$outer" || { cat "$work/app-pid1.log"; fail "the page never showed itself as process 1"; }
  sleep 2 # time in which the web view's child must not take itself for orphaned

  local app_pid web_child
  app_pid="$(children_of "$outer" | head -n 1)"
  web_child="$(pgrep -P "$app_pid" -f -- "--juce-gtkwebkitfork-child" | head -n 1)"

  # Quitting as process 1 is not what this run checks (a slow machine may take its time):
  # the namespace goes with the app in any case.
  kill -TERM "$app_pid" 2>/dev/null
  for _ in $(seq 600); do kill -0 "$outer" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$outer" 2>/dev/null && kill -KILL "$outer"
  wait "$outer" 2>/dev/null

  [ -n "$web_child" ] || { cat "$work/app-pid1.log"; fail "as process 1 the web view's child did not stay"; }
  echo "process 1: the web view's child stayed while the app ran"
}

run_once INT
run_once TERM
if unshare --pid --fork true 2>/dev/null; then
  run_as_process_one
else
  echo "process 1: skipped (no PID namespaces here)"
fi
echo "PASS"
