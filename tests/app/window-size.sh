#!/usr/bin/env bash
# The standalone app under Xvfb, started five times in a row: the editor opens at the size it
# last had (the window no longer trims it to the page's start shape), and when the page asks for
# its size the same size is written back, so every run ends at the same size (it used to lose a
# pixel on each start).
set -uo pipefail

app="$1"
work="$(mktemp -d)"
xvfb=""
trap '[ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT

export HOME="$work/home"
mkdir -p "$HOME"
size_file="$HOME/.config/OrvelAudio/Voltbloom_windowsize.txt"

source "$(dirname "${BASH_SOURCE[0]}")/private-display.sh"
start_private_display 141 190

fail() { echo "FAIL: $*"; exit 1; }

# One run: start, wait until the page has loaded and asked for its size, quit.
run_once() {
  local run="$1"
  rm -f "$work/page-ready"
  "$app" >"$work/app-$run.log" 2>&1 &
  local pid=$!

  log_shows "$pid" "$work/app-$run.log" "hideLoadingOverlay called|Splash complete" \
    || { tail -n 30 "$work/app-$run.log"; kill -KILL "$pid" 2>/dev/null; fail "run $run: the page never loaded"; }

  # The page asks for its size at its start; its timing line after the request reaches the
  # editor after the request itself.
  log_shows "$pid" "$work/app-$run.log" "WEBVIEW_TIMING: requestWindowResize\(\) returned" \
    || { tail -n 30 "$work/app-$run.log"; kill -KILL "$pid" 2>/dev/null; fail "run $run: the page never asked for its size"; }

  kill -TERM "$pid"
  # Quitting saves the settings with fsync; on a busy disk that alone can take many seconds.
  for _ in $(seq 600); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && { kill -KILL "$pid"; fail "run $run: the app did not quit"; }
  wait "$pid" 2>/dev/null

  # The editor's last size, from its resize lines; the size file, when the page wrote one,
  # must say the same.
  local shown
  shown="$(grep -o 'TIMING: resized() #[0-9]* - [0-9]*x[0-9]*' "$work/app-$run.log" | tail -n 1 | sed 's/.* - //')"
  [ -n "$shown" ] || fail "run $run: the editor never reported its size"
  if [ -f "$size_file" ]; then
    [ "$(cat "$size_file")" = "$shown" ] || fail "run $run: the editor is $shown but the size file says $(cat "$size_file")"
  fi
  echo "$shown"
}

sizes=()
for run in 1 2 3 4 5; do
  out="$(run_once "$run")" || { echo "$out"; exit 1; }
  sizes+=("$out")
  echo "run $run: ${sizes[-1]}"
done

for size in "${sizes[@]}"; do
  [ "$size" = "${sizes[0]}" ] || fail "the window size changed across restarts: ${sizes[*]}"
done
[ "${sizes[0]}" = "483x578" ] || fail "the first start did not keep the default size: ${sizes[0]}"
echo "PASS"
