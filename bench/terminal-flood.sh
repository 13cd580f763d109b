#!/usr/bin/env bash
# Terminal flood benchmark: the emulator's and the view's ingest figures, then the end-to-end flood over SSH to a
# private loopback sshd with the window on a virtual display (needs root, as the sshd fixture does).
set -euo pipefail
build="${OSTREL_BUILD:?scripts/bench sets OSTREL_BUILD}"
"$build/bin/bench_terminal_flood" "$@"
exec xvfb-run -a -s "-screen 0 1920x1080x24" "$build/bin/bench_ssh_flood"
