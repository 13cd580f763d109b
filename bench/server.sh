#!/usr/bin/env bash
# Server benchmark: ostrel-server (Release) on loopback, driven by wrk, first on its SQLite file, then on a
# private PostgreSQL cluster (figures prefixed pg_). Prints version_qps, version_p99_ms (GET /syncs/version
# with keep-alive at 64 connections), upload_qps (POST /syncs at 64 connections), sync_1000_s (one client's
# first sync of 1,000 records: version query and upload per record, one at a time) and rss_mb (the server's
# resident memory after the load).
set -euo pipefail
build="${OSTREL_BUILD:?scripts/bench sets OSTREL_BUILD}"
here=$(cd "$(dirname "$0")" && pwd)
server_bin="$build/bin/ostrel-server"
seconds="${BENCH_SECONDS:-10}"
work=$(mktemp -d)
server_pid=""
pg_bin=""

cleanup() {
    [[ -n "$server_pid" ]] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true
    if [[ -n "$pg_bin" && -d "$work/pg" ]]; then
        as_pg "$pg_bin/pg_ctl" -D "$work/pg" -m immediate -w stop >/dev/null 2>&1 || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

# PostgreSQL refuses to run as root: then its tools run as the postgres system user.
as_pg() {
    if [[ $(id -u) -eq 0 ]]; then runuser -u postgres -- "$@"; else "$@"; fi
}

start_server() { # data folder, extra serve arguments...
    local data=$1
    shift
    mkdir -p "$data"
    "$server_bin" serve --data "$data" --listen 127.0.0.1 --port 0 "$@" >"$data/out" 2>"$data/log" &
    server_pid=$!
    for _ in $(seq 600); do
        grep -q "listening on" "$data/out" 2>/dev/null && break
        kill -0 "$server_pid" 2>/dev/null || { cat "$data/log" >&2; exit 1; }
        sleep 0.1
    done
    url=$(sed -n 's/.*listening on //p' "$data/out")
}

stop_server() {
    kill "$server_pid" && wait "$server_pid" 2>/dev/null || true
    server_pid=""
}

# wrk's summary: "Requests/sec: N" and, with --latency, the "99%" line (e.g. 12.34ms, 1.02s, 850.00us).
requests_per_second() { awk '/^Requests\/sec:/ { printf "%d", $2 }' "$1"; }
p99_ms() {
    awk '$1 == "99%" {
        v = $2; unit = v; gsub(/[0-9.]/, "", unit); sub(/[a-z]+$/, "", v);
        if (unit == "us") v /= 1000; else if (unit == "s") v *= 1000; else if (unit == "m") v *= 60000;
        printf "%.2f", v }' "$1"
}

run_suite() { # figure prefix, data folder, extra serve arguments...
    local prefix=$1 data=$2
    shift 2
    "$server_bin" user add bench --data "$data" --password-memory 8 "$@" <<<"bench-password" >/dev/null
    start_server "$data" --password-memory 8 "$@"
    local token
    token=$(curl -sf -F name=bench -F pwd=bench-password "$url/user/login" | sed -n 's/.*"token":"\([0-9a-f]*\)".*/\1/p')
    [[ -n "$token" ]] || { echo "login failed" >&2; exit 1; }
    export BENCH_TOKEN=$token BENCH_RECORDS=1000

    # Timed by its own driver: wrk always runs for its whole duration, however early a script stops it.
    local sync_s
    sync_s=$("$build/bin/bench_server_first_sync" "$url" "$BENCH_RECORDS")
    wrk -t2 -c64 -d"${seconds}s" --latency -s "$here/server/version.lua" "$url" >"$data/version.txt"
    wrk -t2 -c64 -d"${seconds}s" -s "$here/server/upload.lua" "$url" >"$data/upload.txt"

    echo "${prefix}version_qps=$(requests_per_second "$data/version.txt")"
    echo "${prefix}version_p99_ms=$(p99_ms "$data/version.txt")"
    echo "${prefix}upload_qps=$(requests_per_second "$data/upload.txt")"
    echo "${prefix}sync_1000_s=$sync_s"
    echo "${prefix}rss_mb=$(awk '/^VmRSS:/ { printf "%.1f", $2 / 1024 }' "/proc/$server_pid/status")"
    stop_server
}

run_suite "" "$work/sqlite"

pg_bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
if [[ -z "$pg_bin" ]]; then
    echo "PostgreSQL is not installed: no pg_ figures" >&2
    exit 0
fi
[[ $(id -u) -eq 0 ]] && chown postgres "$work"
as_pg "$pg_bin/initdb" -D "$work/pg" -U ostrel --auth=trust -E UTF8 --no-sync >/dev/null
pg_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])' 2>/dev/null || echo 54329)
as_pg "$pg_bin/pg_ctl" -D "$work/pg" -l "$work/pg.log" -w \
    -o "-p $pg_port -k $work -c listen_addresses=127.0.0.1 -c max_connections=400" start >/dev/null
as_pg "$pg_bin/createdb" -h 127.0.0.1 -p "$pg_port" -U ostrel ostrel_bench
run_suite "pg_" "$work/postgres" --database "postgresql://ostrel@127.0.0.1:$pg_port/ostrel_bench"
