#!/bin/bash
# varnel-log against the window, on this machine, in one run:
#  A. 3,000,000 bit/s from varnel-sim on a pseudo-terminal, CSV plus JSON at
#     QoS 1 to a local broker: varnel-log's CPU beside bench_e2e's window with
#     the plot off recording the same CSV.
#  B. Unpaced: varnel-log's packets/s written and published, with the losses
#     (discards, CSV lines, the subscriber's count and gaps), beside
#     bench_e2e's unpaced window.
#  C. Sixteen boards at 921,600 bit/s, sixteen varnel-log, one broker, one
#     subscriber counting per board; the CPU of each part.
# A and B alternate with the window ROUNDS times (default 3), to show the
# spread on a shared machine.
#
#   bench/bench_varnel_log.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail
B=$(realpath "${1:-build}")
ROUNDS=${2:-3}
SIM=$B/tools/varnel-sim LOG=$B/tools/varnel-log COUNT=$B/bench/mqtt_count E2E=$B/bench/bench_e2e
W=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$W"
}
trap cleanup EXIT
export QT_QPA_PLATFORM=offscreen
TICK=$(getconf CLK_TCK)

# CPU seconds (user + system) a running process has used.
cpu_of() { awk -v t="$TICK" '{ sub(/^.*\) /, ""); printf "%.2f", ($12 + $13) / t }' "/proc/$1/stat"; }

# The broker, on a free loopback port.
while :; do
    PORT=$((20000 + RANDOM % 20000))
    [ -z "$(ss -Hltn "sport = :$PORT")" ] && break
done
printf 'listener %s 127.0.0.1\nallow_anonymous true\npersistence false\nlog_dest none\n' "$PORT" >"$W/mosquitto.conf"
/usr/sbin/mosquitto -c "$W/mosquitto.conf" & BROKER=$!; pids+=("$BROKER")
for _ in $(seq 50); do ss -Hltn "sport = :$PORT" | grep -q . && break; sleep 0.1; done
MQTT=mqtt://127.0.0.1:$PORT

# start_sim NAME ARGS...: a simulator, its device in $DEV and its pid in $SIMPID.
start_sim() {
    local name=$1; shift
    "$SIM" --no-publish "$@" >"$W/$name.sim" 2>&1 & SIMPID=$!; pids+=("$SIMPID")
    for _ in $(seq 100); do [ -s "$W/$name.sim" ] && break; sleep 0.05; done
    DEV=$(head -n1 "$W/$name.sim")
}
# start_count NAME FILTER: the subscriber, its pid in $COUNTPID.
start_count() {
    "$COUNT" "$PORT" "$2" >"$W/$1.count" & COUNTPID=$!; pids+=("$COUNTPID")
    for _ in $(seq 100); do grep -q subscribed "$W/$1.count" 2>/dev/null && break; sleep 0.05; done
}
stop_count() { sleep 1; kill "$COUNTPID"; wait "$COUNTPID" || true; }
summary_packets() { sed -n 's/^varnel-log: \([0-9]*\) packets, \([0-9]*\) discards.*/\1 \2/p' "$1"; }
csv_lines() { cat "$1"-*.csv | grep -vc '^time_s' || true; }

run_paced() { # A: one round of varnel-log at 3 Mbit/s for 10 s
    local r=$1
    start_sim "a$r" --baud 3000000
    start_count "a$r" "varnel/bench/a$r/packets"
    /usr/bin/time -f '%U %S %e' -o "$W/a$r.time" "$LOG" --port "$DEV" --baud 3000000 --csv "$W/a$r" \
        --mqtt "$MQTT" --qos 1 --format json --topic "varnel/bench/a$r" --duration 10s --quiet 2>"$W/a$r.err"
    stop_count; kill "$SIMPID"
    read -r u s e <"$W/a$r.time"; read -r n d < <(summary_packets "$W/a$r.err")
    read -r _ _ got _ gaps < <(cat "$W/a$r.count" | grep packets || echo "- - 0 - -")
    printf 'A varnel-log 3Mbit/s: cpu %5.1f%%  packets %s discards %s csv %s published %s gaps %s\n' \
        "$(echo "($u + $s) * 10" | bc -l)" "$n" "$d" "$(csv_lines "$W/a$r")" "$got" "$gaps"
    rm -f "$W/a$r"-*.csv
}
run_unpaced() { # B: one round of varnel-log unpaced, 2,000,000 packets
    local r=$1 N=2000000
    start_sim "b$r" --unpaced
    start_count "b$r" "varnel/bench/b$r/packets"
    /usr/bin/time -f '%U %S %e' -o "$W/b$r.time" "$LOG" --port "$DEV" --csv "$W/b$r" \
        --mqtt "$MQTT" --qos 1 --format json --topic "varnel/bench/b$r" --count $N --quiet 2>"$W/b$r.err"
    stop_count; kill "$SIMPID"
    read -r u s e <"$W/b$r.time"; read -r n d < <(summary_packets "$W/b$r.err")
    read -r _ _ got _ gaps < <(cat "$W/b$r.count" | grep packets || echo "- - 0 - -")
    printf 'B varnel-log unpaced: %8.0f packets/s  cpu %5.1f%%  packets %s discards %s csv %s published %s gaps %s\n' \
        "$(echo "$n / $e" | bc -l)" "$(echo "($u + $s) * 100 / $e" | bc -l)" "$n" "$d" "$(csv_lines "$W/b$r")" "$got" "$gaps"
    rm -f "$W/b$r"-*.csv
}
run_window() { # the window: plot off recording at 3 Mbit/s, and unpaced
    VARNEL_BENCH_DIR=$W "$E2E" --benchmark_filter='BM_E2E_PlotOffRecording|BM_E2E_Unpaced/' \
        --benchmark_format=json 2>/dev/null \
        | jq -r '.benchmarks[] | if (.name | test("PlotOffRecording")) then
            "A window 3Mbit/s plot off, CSV: cpu \(.cpu_pct * 100 | round / 100)%  received \(.received) lost \(.lost) csv \(.csv_lines)"
          else "B window unpaced: \(.pkt_per_s | round) packets/s  received \(.received) lost \(.lost)" end'
}

for r in $(seq "$ROUNDS"); do
    echo "round $r"
    run_window
    run_paced "$r"
    run_unpaced "$r"
done

# C: sixteen boards.
echo "C sixteen boards at 921600 bit/s for 10 s"
start_count c 'varnel/bench/+/packets'
broker0=$(cpu_of "$BROKER")
sims=() logs=()
for k in $(seq 0 15); do
    start_sim "c$k" --baud 921600; sims+=("$SIMPID")
    /usr/bin/time -f '%U %S %e' -o "$W/c$k.time" "$LOG" --port "$DEV" --baud 921600 --csv "$W/c$k" \
        --mqtt "$MQTT" --qos 1 --format json --topic "varnel/bench/c$k" --duration 10s --quiet 2>"$W/c$k.err" &
    logs+=("$!")
done
wait "${logs[@]}"
broker=$(echo "$(cpu_of "$BROKER") - $broker0" | bc -l)
simcpu=0
for p in "${sims[@]}"; do simcpu=$(echo "$simcpu + $(cpu_of "$p")" | bc -l); kill "$p"; done
stop_count
logcpu=0 sent=0 got=0 bad=0
for k in $(seq 0 15); do
    read -r u s e <"$W/c$k.time"; read -r n d < <(summary_packets "$W/c$k.err")
    read -r _ _ g _ gaps < <(grep "varnel/bench/c$k/packets " "$W/c.count" || echo "- - 0 - -")
    logcpu=$(echo "$logcpu + $u + $s" | bc -l); sent=$((sent + n)); got=$((got + g))
    [ "$n" = "$g" ] && [ "$gaps" = 0 ] && [ "$d" = 0 ] || { bad=$((bad + 1)); echo "  board $k: read $n discards $d published $g gaps $gaps"; }
done
printf 'C 16 boards: read %s, delivered %s, boards short %s; CPU over 10 s: varnel-log %.1f s (%.1f%% of one core each), simulators %.1f s, broker %.1f s (%.1f%%)\n' \
    "$sent" "$got" "$bad" "$logcpu" "$(echo "$logcpu * 10 / 16" | bc -l)" "$simcpu" "$broker" "$(echo "$broker * 10" | bc -l)"
