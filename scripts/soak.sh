#!/usr/bin/env bash
# The operator's long run: a dedicated server on the bots' arena and one joined client, N bots
# added through the server's standard input, M minutes of play. Every 30 s the two programs'
# memory (RSS) and CPU are sampled; kills are counted from the client's log, respawns (with the
# time each bot waited since its death) and bots standing still from the server's. Prints a
# table and a verdict: no abort, memory growth of the server after minute 5 under 1 %, respawn
# delays (median at most 8 s, none over 15 s), no bot standing still more than 10 s outside a
# fight. Exit status 0 when every verdict holds, 1 when one fails, 2 on a setup error.
#
#   scripts/soak.sh [-b BOTS] [-m MINUTES] [-d BUILD_DIR] [-k]
#     -b  bots to add (default 16)          -m  minutes to run (default 60)
#     -d  build folder with bin/zrgame and data/ (default: $ZR_BUILD, else build-release, else
#         build)
#     -k  keep the run's folder (logs) instead of removing it; it is kept anyway on a failure
#
# Run as root, the two programs get a network namespace of their own (unshare -n, loopback up),
# so the game port never clashes with anything else; otherwise they use the machine's loopback
# and port 7778 must be free. Without a display they draw offscreen with Mesa and play no sound.
set -uo pipefail

bots=16
minutes=60
build=${ZR_BUILD:-}
keep=0
while getopts "b:m:d:kh" opt; do
  case $opt in
    b) bots=$OPTARG ;;
    m) minutes=$OPTARG ;;
    d) build=$OPTARG ;;
    k) keep=1 ;;
    *) sed -n '2,18p' "$0"; exit 2 ;;
  esac
done
case $bots in ''|*[!0-9]*) echo "soak: -b needs a number of bots" >&2; exit 2 ;; esac
case $minutes in ''|*[!0-9]*) echo "soak: -m needs whole minutes" >&2; exit 2 ;; esac
if [ "$bots" -gt 19 ]; then
  echo "soak: at most 19 bots beside the joined client (-maxplayers 20)" >&2
  exit 2
fi

root=$(cd "$(dirname "$0")/.." && pwd)
if [ -z "$build" ]; then
  for b in build-release build; do
    if [ -x "$root/$b/bin/zrgame" ]; then build=$b; break; fi
  done
fi
case $build in /*) ;; *) build="$root/$build" ;; esac
game="$build/bin/zrgame"
data="$build/data"
if [ ! -x "$game" ] || [ ! -f "$data/Bsp/arena.bsp" ]; then
  echo "soak: no $game with the arena in $data (build the game first: cmake --build <dir>)" >&2
  exit 2
fi

# A network of its own when we may make one: the script runs itself again inside it.
if [ -z "${ZR_SOAK_INSIDE:-}" ] && [ "$(id -u)" = 0 ] && command -v unshare >/dev/null &&
   unshare -n true 2>/dev/null; then
  export ZR_SOAK_INSIDE=1
  exec unshare -n sh -c 'ip link set lo up && exec "$0" "$@"' "$0" -b "$bots" -m "$minutes" \
    -d "$build" $([ "$keep" = 1 ] && echo -k)
fi
network="the machine's loopback"
[ -n "${ZR_SOAK_INSIDE:-}" ] && network="a network namespace of its own"

export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen}
export ALSOFT_DRIVERS=${ALSOFT_DRIVERS:-null}
export ZR_MSGBOX=${ZR_MSGBOX:-auto}

work=$(mktemp -d "${TMPDIR:-/tmp}/zr-soak.XXXXXX")
mkdir -p "$work/server" "$work/client"
server_pid=
client_pid=
feed_open=0

# Whether a process runs (a child that ended but was not waited for does not).
alive() {
  [ -r "/proc/$1/stat" ] && ! sed 's/^.*) //' "/proc/$1/stat" | grep -q '^Z'
}

finish() {
  if [ "$feed_open" = 1 ]; then exec 3>&-; feed_open=0; fi
  for pid in $client_pid $server_pid; do
    kill -TERM "$pid" 2>/dev/null
  done
  for pid in $client_pid $server_pid; do
    for _ in $(seq 1 150); do alive "$pid" || break; sleep 0.1; done
    alive "$pid" && kill -KILL "$pid" 2>/dev/null
  done
}
trap 'finish; exit 2' INT TERM

# Each program in its own folder (its debug.log) with a user folder of its own (profiles).
# Run in the background ("&"): the shell's child becomes the program, so "$!" is its process.
start_program() { # folder, then the program's arguments; stdin from the caller
  local dir=$1; shift
  cd "$dir" || exit 1
  XDG_DATA_HOME="$dir/home" exec "$game" +path "$data" "$@" >"$dir/out.log" 2>&1
}

# Waits up to $2 seconds for the text $3 in the file $1.
wait_for() {
  local file=$1 seconds=$2 text=$3 i
  for i in $(seq 1 $((seconds * 10))); do
    grep -qF -- "$text" "$file" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# The server reads its console lines from a pipe the script keeps open.
mkfifo "$work/server/in"
start_program "$work/server" -dedicated -gametype 0 -map arena -maxplayers 20 -nointro \
  <"$work/server/in" &
server_pid=$!
exec 3>"$work/server/in"
feed_open=1
if ! alive "$server_pid"; then
  echo "soak: the server did not start; its log: $work/server/out.log" >&2
  finish; exit 2
fi
sleep 2
start_program "$work/client" -join 127.0.0.1 -nointro </dev/null &
client_pid=$!
if ! wait_for "$work/server/out.log" 60 "joined from"; then
  echo "soak: the client did not join; logs in $work" >&2
  finish; exit 2
fi
# Bots join once a player is in the game, one a server step.
sleep 3
echo "srvSetBotSkill(0.8)" >&3
for _ in $(seq 1 "$bots"); do
  echo "srvAddBot()" >&3
  sleep 0.2
done
start=$(date +%s)

ticks=$(getconf CLK_TCK)
cpu_ticks() { # utime + stime of a process, empty when it is gone
  [ -r "/proc/$1/stat" ] || return 0
  sed 's/^.*) //' "/proc/$1/stat" | awk '{print $12 + $13}'
}
rss_kb() {
  awk '/^VmRSS:/ {print $2}' "/proc/$1/status" 2>/dev/null
}
count() { # fixed text in a file
  grep -cF -- "$2" "$1" 2>/dev/null || true
}
kills() {
  grep -E "message of kind 0: (Bot|Player) '.*' (was killed by|killed h|died!)" \
    "$work/client/out.log" 2>/dev/null | wc -l
}

printf '%s\n' "soak: $bots bots for $minutes minutes on the arena over $network; logs in $work"
printf '%7s %12s %9s %12s %9s %7s %9s %7s\n' minute server_MB srv_CPU% client_MB cli_CPU% \
  kills respawns stills
samples="$work/samples"
: >"$samples"
last_srv=$(cpu_ticks "$server_pid")
last_cli=$(cpu_ticks "$client_pid")
last_t=$(date +%s.%N)
aborted=""
end=$((start + minutes * 60))
next=$((start + 30))
while :; do
  now=$(date +%s)
  if ! alive "$server_pid"; then aborted="the server ended after $(( (now - start) )) s"; break; fi
  if ! alive "$client_pid"; then aborted="the client ended after $(( (now - start) )) s"; break; fi
  if [ "$now" -lt "$next" ]; then sleep 1; continue; fi
  next=$((next + 30))
  t=$(date +%s.%N)
  srv=$(cpu_ticks "$server_pid"); cli=$(cpu_ticks "$client_pid")
  srv_rss=$(rss_kb "$server_pid"); cli_rss=$(rss_kb "$client_pid")
  [ -n "$srv" ] && [ -n "$cli" ] && [ -n "$srv_rss" ] && [ -n "$cli_rss" ] || continue
  line=$(awk -v t="$t" -v t0="$start" -v lt="$last_t" -v sr="$srv_rss" -v cr="$cli_rss" \
    -v s="$srv" -v ls="$last_srv" -v c="$cli" -v lc="$last_cli" \
    -v hz="$ticks" -v k="$(kills)" -v r="$(count "$work/server/out.log" "s after its death")" \
    -v st="$(count "$work/server/out.log" "has stood still")" \
    'BEGIN { m = t - t0; dt = t - lt
             printf "%7.1f %12.1f %9.1f %12.1f %9.1f %7d %9d %7d\n", m / 60, sr / 1024,
             100 * (s - ls) / hz / dt, cr / 1024, 100 * (c - lc) / hz / dt, k, r, st }')
  echo "$line"
  echo "$line" >>"$samples"
  last_srv=$srv; last_cli=$cli; last_t=$t
  [ "$now" -ge "$end" ] && break
done

# The end as an operator ends it: SIGTERM, and the server must leave cleanly.
finish
wait "$server_pid" 2>/dev/null; server_status=$?
wait "$client_pid" 2>/dev/null

fail=0
verdict() { # name, ok (0/1), detail
  if [ "$2" = 1 ]; then printf '  %-16s ok    %s\n' "$1" "$3"; else printf '  %-16s FAIL  %s\n' "$1" "$3"; fail=1; fi
}
echo "verdict:"
# An abort: a program gone before the end, a failed exit, or glibc's or the guard's report.
crash=$(grep -hE "corrupted|double free|free\(\): |Aborted|Segmentation|FATAL|back-trace|AddressSanitizer" \
  "$work/server/out.log" "$work/client/out.log" 2>/dev/null | head -1)
if [ -n "$aborted" ]; then
  verdict abort 0 "$aborted"
elif [ -n "$crash" ]; then
  verdict abort 0 "$crash"
elif [ "$server_status" != 0 ]; then
  verdict abort 0 "the server left with status $server_status after SIGTERM"
else
  verdict abort 1 "none; the server left cleanly on SIGTERM"
fi

# Memory: the server's RSS from the first sample past minute 5 to the last.
growth=$(awk '$1 >= 5 { if (first == "") first = $2; last = $2 }
  END { if (first == "" || first == last && NR < 2) print "n/a"; else printf "%.2f", 100 * (last - first) / first }' "$samples")
if [ "$growth" = n/a ]; then
  verdict memory 1 "not judged: the run has no samples past minute 5"
else
  ok=$(awk -v g="$growth" 'BEGIN { print (g < 1.0) ? 1 : 0 }')
  verdict memory "$ok" "server RSS grew ${growth} % after minute 5 (limit 1 %)"
fi

# Respawn delays as the server logged them.
delays=$(grep -oE "respawns [0-9.]+ s after its death" "$work/server/out.log" | awk '{print $2}' | sort -n)
n=$(printf '%s\n' "$delays" | grep -c . || true)
if [ "$n" = 0 ]; then
  verdict respawns 0 "no bot came back in the run"
else
  stats=$(printf '%s\n' "$delays" | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2;
    printf "%s %s", m, v[NR] }')
  median=${stats% *}; longest=${stats#* }
  ok=$(awk -v m="$median" -v l="$longest" 'BEGIN { print (m <= 8 && l <= 15) ? 1 : 0 }')
  verdict respawns "$ok" "$n respawns, median ${median} s, longest ${longest} s (limits 8 s, 15 s)"
fi

# Bots standing still outside a fight: every stretch past 10 s is logged by the server.
stills=$(count "$work/server/out.log" "has stood still")
longest_still=$(grep -oE "stood still [0-9.]+ s at" "$work/server/out.log" | awk '{print $3}' | sort -n | tail -1)
if [ "$stills" = 0 ]; then
  verdict "standing still" 1 "no bot stood still more than 10 s outside a fight"
else
  verdict "standing still" 0 "$stills stretches over 10 s, the longest ended ${longest_still:-still going} s"
fi
printf '  %-16s %s\n' kills "$(kills) in the client's log"

if [ "$fail" = 0 ] && [ "$keep" = 0 ]; then
  rm -rf "$work"
else
  echo "logs kept in $work"
fi
exit "$fail"
