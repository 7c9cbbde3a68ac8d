#!/usr/bin/env bash
# Times kestrix and dekestrix beside `dd bs=15000`, `cp` and
# `openssl enc -aes-128-ctr` on one file of random bytes in the page cache, and
# prints each tool's median wall time, its ratios to dd, cp and openssl, and
# its peak resident memory.
#
# Usage: bench/run-bench.sh [KESTRIX [DEKESTRIX]]
#
# It builds nothing. The programs default to the release build in the
# repository, made with:
#   cmake --preset release && cmake --build --preset release
# which gives build/release/encryptor/kestrix and build/release/decryptor/dekestrix.
#
# Environment:
#   KESTRIX_BENCH_MIB      size of the plain file in MiB (256)
#   KESTRIX_BENCH_ROUNDS   rounds; every tool runs once per round, in a
#                          rotating order (5)
#   KESTRIX_BENCH_CONSOLE  where the programs' console goes: "pty" (default),
#                          a pseudo-terminal made by script(1), so that the
#                          progress line is drawn on a terminal as in normal
#                          use; or "file": no controlling terminal (setsid), so
#                          the programs write their console to standard output,
#                          which goes to a file
#   KESTRIX_BENCH_KEY_KIB  size of the program-sized key file in KiB (300)
#   KESTRIX_BENCH_KEY      a file to use as the program-sized key file as it
#                          is, for instance the kestrix program file itself
#   TMPDIR                 where the work directory is made (/tmp)
#
# Two key files, each "kestrix.exe" in its own work directory:
#   program  a program file of a few hundred KiB: the first KESTRIX_BENCH_KEY_KIB
#            KiB of the kestrix program file, repeated when that file is smaller;
#            the keystream wraps after every pass (20 blocks for 300 KiB)
#   large    random bytes, 1 MiB more than the plain file: it never wraps
#
# Every tool runs under GNU time (peak resident memory, %M) inside the same
# wrapper (the pseudo-terminal or setsid), so that the wrapper's cost is the
# same for all; the wall time is taken around GNU time and the tool alone.
# Every run starts after a sync, with nothing left to write back. Every
# dekestrix output is compared with the plain file (cmp). The work directory
# is removed at the end, on failure and on interrupt too.
set -euo pipefail
export LC_ALL=C

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
kestrix=$(realpath -m "${1:-$repo/build/release/encryptor/kestrix}")
dekestrix=$(realpath -m "${2:-$repo/build/release/decryptor/dekestrix}")
mib=${KESTRIX_BENCH_MIB:-256}
rounds=${KESTRIX_BENCH_ROUNDS:-5}
console=${KESTRIX_BENCH_CONSOLE:-pty}
key_kib=${KESTRIX_BENCH_KEY_KIB:-300}
key_source=${KESTRIX_BENCH_KEY:-}

fail() {
  echo "run-bench.sh: $*" >&2
  exit 1
}

for program in "$kestrix" "$dekestrix"; do
  [[ -x $program ]] || fail "$program is not a program; build it with: cmake --preset release && cmake --build --preset release"
done
[[ -x /usr/bin/time ]] || fail "GNU time (/usr/bin/time) is needed"
for tool in dd cp cmp openssl truncate; do
  command -v "$tool" >/dev/null || fail "$tool is needed"
done
case $console in
pty) command -v script >/dev/null || fail "script (util-linux) is needed for KESTRIX_BENCH_CONSOLE=pty" ;;
file) command -v setsid >/dev/null || fail "setsid (util-linux) is needed for KESTRIX_BENCH_CONSOLE=file" ;;
*) fail "KESTRIX_BENCH_CONSOLE must be pty or file, not $console" ;;
esac
[[ $mib =~ ^[1-9][0-9]*$ ]] || fail "KESTRIX_BENCH_MIB must be a whole number of MiB"
[[ $rounds =~ ^[1-9][0-9]*$ ]] || fail "KESTRIX_BENCH_ROUNDS must be a whole number"
[[ $key_kib =~ ^[1-9][0-9]*$ ]] || fail "KESTRIX_BENCH_KEY_KIB must be a whole number of KiB"

work=$(mktemp -d "${TMPDIR:-/tmp}/kestrix-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM HUP

plain_bytes=$((mib * 1024 * 1024))
mkdir -p "$work/program" "$work/large" "$work/other" "$work/results"

echo "Making the files in $work ..."
head -c "$plain_bytes" /dev/urandom >"$work/PLAIN.BIN"
ln "$work/PLAIN.BIN" "$work/program/PLAIN.BIN"
ln "$work/PLAIN.BIN" "$work/large/PLAIN.BIN"

if [[ -n $key_source ]]; then
  cp "$key_source" "$work/program/kestrix.exe"
  key_origin="$key_source as it is"
else
  key_bytes=$((key_kib * 1024))
  source_bytes=$(stat -c %s "$kestrix")
  for ((copy = 0; copy * source_bytes < key_bytes; ++copy)); do
    cat "$kestrix"
  done >"$work/program/kestrix.exe"
  truncate -s "$key_bytes" "$work/program/kestrix.exe"
  if ((source_bytes >= key_bytes)); then
    key_origin="the first $key_kib KiB of $kestrix"
  else
    key_origin="$kestrix ($source_bytes bytes) repeated to $key_kib KiB"
  fi
fi
head -c $((plain_bytes + 1024 * 1024)) /dev/urandom >"$work/large/kestrix.exe"

# The helper that runs inside the wrapper: timed.sh RESULT COMMAND...
# appends "microseconds peak_KiB" to RESULT.
cat >"$work/timed.sh" <<'EOF'
result=$1
shift
start=$EPOCHREALTIME
status=0
/usr/bin/time -f %M -o "$result.mem" "$@" || status=$?
end=$EPOCHREALTIME
if ((status != 0)); then
  echo "$* ended with status $status" >&2
  exit "$status"
fi
echo "$((${end/./} - ${start/./})) $(tail -n 1 "$result.mem")" >>"$result"
EOF

# run NAME DIRECTORY COMMAND...: one timed run of COMMAND in DIRECTORY; its
# console goes to $work/results/NAME.console. Every run starts with no dirty
# pages to write back: on a disk-backed /tmp the writeback of earlier outputs
# otherwise lands in later runs and makes dd alone vary by half.
run() {
  local name=$1 dir=$2
  shift 2
  local result="$work/results/$name" log="$work/results/$name.console"
  local inner
  sync
  inner=$(printf '%q ' "$BASH" "$work/timed.sh" "$result" "$@")
  if [[ $console == pty ]]; then
    # script(1) hands the command to $SHELL; the quoting above is bash's.
    (cd "$dir" && SHELL=$BASH script -qec "$inner" /dev/null </dev/null >"$log") ||
      fail "$name failed; its console: $(tail -c 300 "$log")"
  else
    (cd "$dir" && setsid -w "$BASH" "$work/timed.sh" "$result" "$@" </dev/null >"$log" 2>&1) ||
      fail "$name failed; its console: $(tail -c 300 "$log")"
  fi
}

# One unit per kind of run; a program is deciphered right after it enciphered,
# and every output is removed as soon as it has served.
round_trips=0
unit_program() {
  local key=$1 dir="$work/$1"
  rm -f "$dir/PLAIN.cpt" "$dir/\$PLAIN.BIN"
  run "kestrix-$key" "$dir" "$kestrix" PLAIN.BIN
  run "dekestrix-$key" "$dir" "$dekestrix" PLAIN.cpt
  cmp -s "$work/PLAIN.BIN" "$dir/\$PLAIN.BIN" ||
    fail "round trip, $key key: \$PLAIN.BIN differs from PLAIN.BIN"
  round_trips=$((round_trips + 1))
  rm -f "$dir/PLAIN.cpt" "$dir/\$PLAIN.BIN"
}
unit_dd() {
  run dd "$work/other" dd if=../PLAIN.BIN of=dd.out bs=15000 status=none
  rm -f "$work/other/dd.out"
}
unit_cp() {
  run cp "$work/other" cp ../PLAIN.BIN cp.out
  rm -f "$work/other/cp.out"
}
unit_openssl() {
  run openssl "$work/other" openssl enc -aes-128-ctr -K 000102030405060708090a0b0c0d0e0f \
    -iv f0e0d0c0b0a090807060504030201000 -nosalt -in ../PLAIN.BIN -out openssl.out
  rm -f "$work/other/openssl.out"
}
units=("unit_program program" "unit_program large" unit_dd unit_cp unit_openssl)

for ((round = 0; round < rounds; ++round)); do
  echo "Round $((round + 1)) of $rounds ..."
  for ((i = 0; i < ${#units[@]}; ++i)); do
    ${units[(round + i) % ${#units[@]}]}
  done
done

# median_seconds, fastest_seconds, slowest_seconds and peak_kib NAME: over the rounds.
median_seconds() {
  sort -n -k1,1 "$work/results/$1" |
    awk '{ t[NR] = $1 } END { m = (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2; printf "%.3f", m / 1e6 }'
}
fastest_seconds() { sort -n -k1,1 "$work/results/$1" | awk 'NR == 1 { printf "%.3f", $1 / 1e6 }'; }
slowest_seconds() { sort -n -k1,1 "$work/results/$1" | awk 'END { printf "%.3f", $1 / 1e6 }'; }
peak_kib() {
  awk 'BEGIN { m = 0 } $2 > m { m = $2 } END { print m }' "$work/results/$1"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

names=(kestrix-program dekestrix-program kestrix-large dekestrix-large dd cp openssl)
declare -A label=(
  [kestrix-program]="kestrix, program key"
  [dekestrix-program]="dekestrix, program key"
  [kestrix-large]="kestrix, large key"
  [dekestrix-large]="dekestrix, large key"
  [dd]="dd bs=15000"
  [cp]="cp"
  [openssl]="openssl enc -aes-128-ctr"
)
declare -A median peak
for name in "${names[@]}"; do
  median[$name]=$(median_seconds "$name")
  peak[$name]=$(peak_kib "$name")
done

echo
echo "Plain file: $mib MiB of random bytes; $rounds rounds; console: $console"
echo "Program key: $(stat -c %s "$work/program/kestrix.exe") bytes, $key_origin"
echo "Large key:   $(stat -c %s "$work/large/kestrix.exe") bytes of random bytes"
echo "Machine:     $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(uname -sr)"
echo "openssl:     $(openssl version)"
echo
printf '%-26s %9s %8s %8s %10s %10s %15s\n' tool "median s" "x dd" "x cp" "x openssl" "peak KiB" \
  "fastest-slowest"
for name in "${names[@]}"; do
  printf '%-26s %9s %8s %8s %10s %10s %15s\n' "${label[$name]}" "${median[$name]}" \
    "$(ratio "${median[$name]}" "${median[dd]}")" "$(ratio "${median[$name]}" "${median[cp]}")" \
    "$(ratio "${median[$name]}" "${median[openssl]}")" "${peak[$name]}" \
    "$(fastest_seconds "$name")-$(slowest_seconds "$name")"
done

echo
echo "Targets: at most 1.20 x dd and 0.70 x openssl, peak below 4096 KiB"
for name in kestrix-program dekestrix-program kestrix-large dekestrix-large; do
  verdict=$(awk -v t="${median[$name]}" -v d="${median[dd]}" -v o="${median[openssl]}" \
    -v m="${peak[$name]}" 'BEGIN {
      miss = ""
      if (t > 1.2 * d) miss = miss " dd"
      if (t > 0.7 * o) miss = miss " openssl"
      if (m >= 4096) miss = miss " memory"
      print (miss == "") ? "met" : "missed:" miss
    }')
  printf '  %-24s %s\n' "${label[$name]}" "$verdict"
done

echo
draws=$(grep -o '% done!' "$work/results/kestrix-program.console" | wc -l)
echo "Progress line drawn $draws times in the last kestrix run (console: $console)"
echo "Round trips: in all $round_trips (both keys, every round) \$PLAIN.BIN is identical to PLAIN.BIN"
