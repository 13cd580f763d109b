#!/usr/bin/env bash
# Start-up benchmark: launches the real program under one virtual display and prints the median time from
# process start until its window is first exposed, with an empty store and with 10,000 stored hosts.
# It runs inside a session bus of its own, as a desktop session has one: without any, the first accessibility
# query makes libdbus try to start a bus by forking the whole program part way through its start.
set -euo pipefail
build="${OSTREL_BUILD:?scripts/bench sets OSTREL_BUILD}"
exec xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- "$build/bin/bench_startup" "$@"
