#!/usr/bin/env bash
# Tabs memory benchmark: resident size of the client with 1 and 10 connected idle tabs, its window on a virtual
# display and the tabs logged in to a private loopback sshd (needs root, as the sshd fixture does).
set -euo pipefail
build="${OSTREL_BUILD:?scripts/bench sets OSTREL_BUILD}"
exec xvfb-run -a -s "-screen 0 1920x1080x24" "$build/bin/bench_tabs_memory" "$@"
