# Sourced by the app's shell tests: starts Xvfb on the first free display number in the range
# given and points DISPLAY at it, so tests running side by side never share a server. The
# caller's exit trap stops it through $xvfb; its log goes to $work/xvfb.log. Also the tests'
# wait for a line in the app's log.
start_private_display() {
  local first="$1" last="$2" n display=""
  for n in $(seq "$first" "$last"); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
  done
  [ -n "$display" ] || { echo "no free X display"; exit 1; }
  Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb=$!
  export DISPLAY="$display"
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
}

# Waits up to 30 s, while the app runs, for its log to hold a line matching the pattern (grep -E).
log_shows() {
  local pid="$1" log="$2" pattern="$3"
  for _ in $(seq 300); do
    grep -qE "$pattern" "$log" 2>/dev/null && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
