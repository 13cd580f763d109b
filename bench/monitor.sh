#!/usr/bin/env bash
# Monitor benchmark: the client's cost of the server monitor against a private loopback sshd, its window on a
# virtual display (needs root, as the sshd fixture does).
set -euo pipefail
build="${OSTREL_BUILD:?scripts/bench sets OSTREL_BUILD}"
exec xvfb-run -a -s "-screen 0 1920x1080x24" "$build/bin/bench_monitor" "$@"
