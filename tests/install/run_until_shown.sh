#!/usr/bin/env bash
# Runs a program file on the X display until its main window shows and sp/
# appears beside it (at most 60 s), writes "window <id>" into the file
# <seen> when both happened, and ends the program. The program's output
# goes to <seen>.log.
# Usage: run_until_shown.sh <program file> <seen>
set -euo pipefail
program=$1 seen=$2
# Nothing leaves the machine: the home page's browser goes through a port
# on 127.0.0.1 where nothing listens.
QTWEBENGINE_CHROMIUM_FLAGS=--proxy-server=127.0.0.1:9 "$program" >"$seen.log" 2>&1 &
pid=$!
for _ in $(seq 1 300); do
  window=$(xwininfo -root -tree | grep -F '("zenvik" "zenvik")' | grep -F ' 688x480+' | awk '{print $1}' || true)
  if [ -n "$window" ] && xwininfo -id "$window" | grep -q 'Map State: IsViewable' &&
    [ -d "$(dirname "$program")/sp" ]; then
    echo "window $window" >"$seen"
    break
  fi
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.2
done
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
