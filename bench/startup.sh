#!/usr/bin/env bash
# Start-up benchmark: launches the real program under one virtual display and prints the median time from
# process start until its window is first exposed, with an empty store and with 10,000 stored hosts.
set -euo pipefail
build="${OSTREL_BUILD:?scripts/bench sets OSTREL_BUILD}"
exec xvfb-run -a -s "-screen 0 1920x1080x24" "$build/bin/bench_startup" "$@"
