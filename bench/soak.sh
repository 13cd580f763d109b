#!/usr/bin/env bash
# Soak benchmark: the client's memory over a long run of ten busy tabs with the server monitor on, its window on a
# virtual display and the tabs logged in to a private loopback sshd (needs root, as the sshd fixture does).
# SOAK_WARMUP_MINUTES and SOAK_MINUTES set the warm-up and the sampled time.
set -euo pipefail
build="${OSTREL_BUILD:?scripts/bench sets OSTREL_BUILD}"
exec xvfb-run -a -s "-screen 0 1920x1080x24" "$build/bin/bench_soak" "$@"
