#!/usr/bin/env bash
# Times kestrix and dekestrix beside `dd bs=1M`, `dd bs=15000`, the one-file
# transform floor (bench/TransformFloor.c: read, add 1 to every byte, write,
# in the programs' transfers of 960,000 bytes, and in transfers of 1 MiB), `cp` and
# `openssl enc -aes-128-ctr` on one file of random bytes in the page cache, in
# both console modes, and prints each tool's median wall time, its ratios to
# dd bs=1M, the floor, cp and openssl, its peak resident memory and, for the
# programs, how many writes to the console one run makes. Then a run over
# many small files (5,000 of 2 KB and 500 of 200 KB, one pattern) beside
# `cp`, with the system calls per file (strace -c -f). Each ratio is printed
# beside its target.
#
# Usage: bench/run-bench.sh [KESTRIX [DEKESTRIX [BEFORE_KESTRIX BEFORE_DEKESTRIX]]]
#
# With BEFORE_KESTRIX and BEFORE_DEKESTRIX (another build, for instance the
# one before a change), both builds run in the same rounds, side by side.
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
#   KESTRIX_BENCH_CONSOLE  where the console goes: "both" (default) times
#                          every tool in both modes, each round; "pty", a
#                          pseudo-terminal made by script(1), so that the
#                          progress line is drawn on a terminal as in normal
#                          use; "file": no controlling terminal (setsid), so
#                          the programs write their console to standard
#                          output, which goes to a file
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
# The plain file and the large key are written 1 MiB at a time, as dd bs=1M
# and the programs write their outputs: the page cache then holds every file
# that a timed run reads in the same large pieces. A file written a few KiB
# at a time (head -c) is held in pages of 4 KiB, and reading it costs about
# three times as much, so that whichever tool read it would seem slower.
#
# Every tool runs under GNU time (peak resident memory, %M) inside the same
# wrapper (the pseudo-terminal or setsid), so that the wrapper's cost is the
# same for all; the wall time is taken around GNU time and the tool alone. The
# console writes are counted after the timed rounds, in one more run of each
# program, key and mode under strace(1) (untimed; left out without strace).
# Every run starts after a sync, with nothing left to write back. Every
# dekestrix output is compared with the plain file (cmp). The work directory
# is removed at the end, on failure and on interrupt too.
set -euo pipefail
export LC_ALL=C

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
kestrix=$(realpath -m "${1:-$repo/build/release/encryptor/kestrix}")
dekestrix=$(realpath -m "${2:-$repo/build/release/decryptor/dekestrix}")
before_kestrix=${3:+$(realpath -m "$3")}
before_dekestrix=${4:+$(realpath -m "$4")}
mib=${KESTRIX_BENCH_MIB:-256}
rounds=${KESTRIX_BENCH_ROUNDS:-5}
console=${KESTRIX_BENCH_CONSOLE:-both}
key_kib=${KESTRIX_BENCH_KEY_KIB:-300}
key_source=${KESTRIX_BENCH_KEY:-}

fail() {
  echo "run-bench.sh: $*" >&2
  exit 1
}

if [[ -n $before_kestrix && -z $before_dekestrix ]]; then
  fail "BEFORE_KESTRIX needs BEFORE_DEKESTRIX"
fi
for program in "$kestrix" "$dekestrix" $before_kestrix $before_dekestrix; do
  [[ -x $program ]] || fail "$program is not a program; build it with: cmake --preset release && cmake --build --preset release"
done
[[ -x /usr/bin/time ]] || fail "GNU time (/usr/bin/time) is needed"
for tool in dd cp cmp openssl truncate cc; do
  command -v "$tool" >/dev/null || fail "$tool is needed"
done
case $console in
both) modes=(pty file) ;;
pty | file) modes=("$console") ;;
*) fail "KESTRIX_BENCH_CONSOLE must be both, pty or file, not $console" ;;
esac
for mode in "${modes[@]}"; do
  case $mode in
  pty) command -v script >/dev/null || fail "script (util-linux) is needed for the pty console" ;;
  file) command -v setsid >/dev/null || fail "setsid (util-linux) is needed for the file console" ;;
  esac
done
have_strace=0
command -v strace >/dev/null && have_strace=1
declare -A mode_label=([pty]="on a pseudo-terminal" [file]="no terminal, console to a file")
[[ $mib =~ ^[1-9][0-9]*$ ]] || fail "KESTRIX_BENCH_MIB must be a whole number of MiB"
[[ $rounds =~ ^[1-9][0-9]*$ ]] || fail "KESTRIX_BENCH_ROUNDS must be a whole number"
[[ $key_kib =~ ^[1-9][0-9]*$ ]] || fail "KESTRIX_BENCH_KEY_KIB must be a whole number of KiB"

work=$(mktemp -d "${TMPDIR:-/tmp}/kestrix-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM HUP

plain_bytes=$((mib * 1024 * 1024))
mkdir -p "$work/program" "$work/large" "$work/other" "$work/results"

echo "Making the files in $work ..."
dd if=/dev/urandom of="$work/PLAIN.BIN" bs=1M count="$mib" iflag=fullblock status=none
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
dd if=/dev/urandom of="$work/large/kestrix.exe" bs=1M count=$((mib + 1)) iflag=fullblock status=none
cc -O2 -o "$work/floor" "$repo/bench/TransformFloor.c" || fail "cannot build bench/TransformFloor.c"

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

# in_console NAME DIRECTORY COMMAND...: COMMAND in DIRECTORY with its console
# in the mode $mode, going to $work/results/NAME.$mode.console.
in_console() {
  local name=$1 dir=$2
  shift 2
  local log="$work/results/$name.$mode.console"
  local inner
  inner=$(printf '%q ' "$@")
  if [[ $mode == pty ]]; then
    # script(1) hands the command to $SHELL; the quoting above is bash's.
    (cd "$dir" && SHELL=$BASH script -qec "$inner" /dev/null </dev/null >"$log") ||
      fail "$name ($mode) failed; its console: $(tail -c 300 "$log")"
  else
    (cd "$dir" && setsid -w "$@" </dev/null >"$log" 2>&1) ||
      fail "$name ($mode) failed; its console: $(tail -c 300 "$log")"
  fi
}

# run NAME DIRECTORY COMMAND...: one timed run of COMMAND in DIRECTORY, in the
# console mode $mode. Every run starts with no dirty pages to write back: on a
# disk-backed /tmp the writeback of earlier outputs otherwise lands in later
# runs and makes dd alone vary by half.
run() {
  local name=$1 dir=$2
  shift 2
  sync
  in_console "$name" "$dir" "$BASH" "$work/timed.sh" "$work/results/$name.$mode" "$@"
}

# One unit per kind of run; a program is deciphered right after it enciphered,
# and every output is removed as soon as it has served.
round_trips=0
# unit_program KEY [before]: this build, or the build before.
unit_program() {
  local key=$1 dir="$work/$1" tag="" enc=$kestrix dec=$dekestrix
  if [[ ${2:-} == before ]]; then
    tag=before- enc=$before_kestrix dec=$before_dekestrix
  fi
  rm -f "$dir/PLAIN.cpt" "$dir/\$PLAIN.BIN"
  run "${tag}kestrix-$key" "$dir" "$enc" PLAIN.BIN
  run "${tag}dekestrix-$key" "$dir" "$dec" PLAIN.cpt
  cmp -s "$work/PLAIN.BIN" "$dir/\$PLAIN.BIN" ||
    fail "round trip, $key key: \$PLAIN.BIN differs from PLAIN.BIN"
  round_trips=$((round_trips + 1))
  rm -f "$dir/PLAIN.cpt" "$dir/\$PLAIN.BIN"
}
unit_dd1m() {
  run dd1m "$work/other" dd if=../PLAIN.BIN of=dd.out bs=1M status=none
  rm -f "$work/other/dd.out"
}
unit_floor() {
  run floor "$work/other" "$work/floor" ../PLAIN.BIN floor.out
  rm -f "$work/other/floor.out"
}
unit_floor1m() {
  run floor1m "$work/other" "$work/floor" ../PLAIN.BIN floor.out 1048576
  rm -f "$work/other/floor.out"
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
units=("unit_program program" "unit_program large" unit_dd1m unit_floor unit_floor1m unit_dd unit_cp
  unit_openssl)
if [[ -n $before_kestrix ]]; then
  units+=("unit_program program before" "unit_program large before")
fi

# Each round runs every unit once in every mode, the units in a rotating
# order and the modes in turn: which mode a unit runs first changes from
# round to round, whatever the number of units (with an even number, a
# unit's order had been the same in every round, and its first run always
# came right after the same run of the unit before).
for ((round = 0; round < rounds; ++round)); do
  echo "Round $((round + 1)) of $rounds ..."
  for ((i = 0; i < ${#units[@]}; ++i)); do
    for ((m = 0; m < ${#modes[@]}; ++m)); do
      mode=${modes[(round + m) % ${#modes[@]}]}
      ${units[(round + i) % ${#units[@]}]}
    done
  done
done

# console_writes PROGRAM KEY INPUT: one untimed run under strace in the mode
# $mode; prints how many write calls went to the console (the terminal, or
# the file that stands for it), not to the output file.
console_writes() {
  local program=$1 key=$2 input=$3 dir="$work/$2"
  local trace="$work/results/strace.$mode"
  local name
  name=$(basename "$program")
  in_console "strace-$name-$key" "$dir" strace -y -e trace=write -e signal=none -o "$trace" \
    "$program" "$input"
  grep -cE '^write\([0-9]+<(/dev/tty|/dev/pts/[0-9]+|[^>]*\.console)>' "$trace" || true
}
declare -A writes
for mode in "${modes[@]}"; do
  for key in program large; do
    for tag in "" ${before_kestrix:+before-}; do
      enc=$kestrix dec=$dekestrix
      [[ -n $tag ]] && enc=$before_kestrix dec=$before_dekestrix
      dir="$work/$key"
      rm -f "$dir/PLAIN.cpt" "$dir/\$PLAIN.BIN"
      if ((have_strace)); then
        writes[${tag}kestrix-$key.$mode]=$(console_writes "$enc" "$key" PLAIN.BIN)
        writes[${tag}dekestrix-$key.$mode]=$(console_writes "$dec" "$key" PLAIN.cpt)
      else
        writes[${tag}kestrix-$key.$mode]="-"
        writes[${tag}dekestrix-$key.$mode]="-"
      fi
      rm -f "$dir/PLAIN.cpt" "$dir/\$PLAIN.BIN"
    done
  done
done

# median_seconds, fastest_seconds, slowest_seconds and peak_kib RESULT: over the rounds.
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

programs=(kestrix-program dekestrix-program kestrix-large dekestrix-large)
if [[ -n $before_kestrix ]]; then
  programs+=(before-kestrix-program before-dekestrix-program before-kestrix-large
    before-dekestrix-large)
fi
names=("${programs[@]}" dd1m floor floor1m dd cp openssl)
declare -A label=(
  [kestrix-program]="kestrix, program key"
  [dekestrix-program]="dekestrix, program key"
  [kestrix-large]="kestrix, large key"
  [dekestrix-large]="dekestrix, large key"
  [before-kestrix-program]="before: kestrix, program"
  [before-dekestrix-program]="before: dekestrix, prog."
  [before-kestrix-large]="before: kestrix, large"
  [before-dekestrix-large]="before: dekestrix, large"
  [dd1m]="dd bs=1M"
  [floor]="transform floor"
  [floor1m]="transform floor, 1 MiB"
  [dd]="dd bs=15000"
  [cp]="cp"
  [openssl]="openssl enc -aes-128-ctr"
)
declare -A median peak x_dd
for mode in "${modes[@]}"; do
  for name in "${names[@]}"; do
    median[$name.$mode]=$(median_seconds "$name.$mode")
    peak[$name.$mode]=$(peak_kib "$name.$mode")
  done
  for name in "${names[@]}"; do
    x_dd[$name.$mode]=$(ratio "${median[$name.$mode]}" "${median[dd1m.$mode]}")
  done
done

echo
echo "Plain file: $mib MiB of random bytes; $rounds rounds"
echo "Program key: $(stat -c %s "$work/program/kestrix.exe") bytes, $key_origin"
echo "Large key:   $(stat -c %s "$work/large/kestrix.exe") bytes of random bytes"
echo "Machine:     $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(uname -sr)"
echo "openssl:     $(openssl version)"
echo "Date:        $(date -u '+%Y-%m-%d %H:%M UTC')"
for mode in "${modes[@]}"; do
  echo
  echo "Console: ${mode_label[$mode]} ($mode)"
  printf '%-26s %9s %8s %8s %8s %10s %10s %15s %9s\n' tool "median s" "x dd 1M" "x floor" "x cp" \
    "x openssl" "peak KiB" "fastest-slowest" "console writes"
  for name in "${names[@]}"; do
    printf '%-26s %9s %8s %8s %8s %10s %10s %15s %9s\n' "${label[$name]}" "${median[$name.$mode]}" \
      "${x_dd[$name.$mode]}" "$(ratio "${median[$name.$mode]}" "${median[floor.$mode]}")" \
      "$(ratio "${median[$name.$mode]}" "${median[cp.$mode]}")" \
      "$(ratio "${median[$name.$mode]}" "${median[openssl.$mode]}")" "${peak[$name.$mode]}" \
      "$(fastest_seconds "$name.$mode")-$(slowest_seconds "$name.$mode")" "${writes[$name.$mode]:-}"
  done
done

# The targets beside the figures: a figure above its target is a measurement,
# not a failure of the run.
target() {
  if [[ $1 == *-large ]]; then
    echo 1.30
  else
    echo 1.10
  fi
}
echo
echo "Ratio to dd bs=1M (median wall times), beside the target for each; peak memory"
echo "beside its target of at most 8192 KiB; console writes in one run"
for name in "${programs[@]}"; do
  line=$(printf '  %-24s' "${label[$name]}")
  for mode in "${modes[@]}"; do
    line+=$(printf '  %s %s x (target %s x)' "$mode" "${x_dd[$name.$mode]}" "$(target "$name" "$mode")")
  done
  peak_all=0
  for mode in "${modes[@]}"; do
    if ((${peak[$name.$mode]} > peak_all)); then
      peak_all=${peak[$name.$mode]}
    fi
  done
  line+=$(printf '  peak %s KiB (target 8192)' "$peak_all")
  for mode in "${modes[@]}"; do
    line+=$(printf '  %s writes %s' "$mode" "${writes[$name.$mode]}")
  done
  echo "$line"
done
((have_strace)) || echo "  (console writes not counted: strace was not found)"

echo
for mode in "${modes[@]}"; do
  # Without a terminal there are no redraws, and grep finds nothing.
  draws=$( (grep -o '% done!' "$work/results/kestrix-program.$mode.console" || true) | wc -l)
  echo "Progress line drawn $draws times in the last timed kestrix run, program key ($mode)"
done
echo "Round trips: in all $round_trips (both keys, every round, every mode) \$PLAIN.BIN is identical to PLAIN.BIN"

# ---------------------------------------------------------------------------
# Many small files: 5,000 of 2,000 bytes and 500 of 200,000, enciphered by one
# pattern and restored by another, beside cp of the same files, with the
# console going to a file; then the system calls per file, in one more run
# of each program under strace -c -f.
small="$work/small"
small_files=5500
mkdir -p "$small/src" "$small/cp"
echo
echo "Making $small_files small files ..."
head -c $((5000 * 2000)) /dev/urandom | split -b 2000 -a 4 -d --additional-suffix=.txt - "$small/src/s"
head -c $((500 * 200000)) /dev/urandom | split -b 200000 -a 3 -d --additional-suffix=.txt - "$small/src/l"
cp "$work/program/kestrix.exe" "$small/src/kestrix.exe"
# A key file changed within the last 2 seconds is read again for every
# match (its times could not show a later change): the first timed run would
# pay for that and the others not.
sleep 2
small_clean() { (cd "$small/src" && rm -f -- *.cpt \$*) && rm -f "$small/cp/"*; }
mode=file
small_programs=(this)
[[ -n $before_kestrix ]] && small_programs+=(before)
for ((round = 0; round < rounds; ++round)); do
  echo "Small files, round $((round + 1)) of $rounds ..."
  for build in "${small_programs[@]}"; do
    enc=$kestrix dec=$dekestrix tag=""
    [[ $build == before ]] && enc=$before_kestrix dec=$before_dekestrix tag=before-
    small_clean
    run small-cp "$small/src" "$BASH" -c 'cp -- *.txt ../cp/'
    run "small-${tag}kestrix" "$small/src" "$enc" '*.txt'
    run "small-${tag}dekestrix" "$small/src" "$dec" '*.cpt'
  done
done
cmp -s "$small/src/l499.txt" "$small/src/\$l499.txt" || fail "small files: \$l499.txt differs from l499.txt"
# calls_per_file PROGRAM PATTERN: all system calls of one run, per file.
calls_per_file() {
  local trace="$work/results/small.strace"
  (cd "$small/src" && setsid -w strace -f -c -o "$trace" "$1" "$2" </dev/null >/dev/null 2>&1)
  awk -v files=$small_files '$NF == "total" { printf "%.1f", $(NF - 2) / files }' "$trace"
}
declare -A small_calls
for build in "${small_programs[@]}"; do
  enc=$kestrix dec=$dekestrix tag=""
  [[ $build == before ]] && enc=$before_kestrix dec=$before_dekestrix tag=before-
  small_clean
  if ((have_strace)); then
    small_calls[${tag}kestrix]=$(calls_per_file "$enc" '*.txt')
    small_calls[${tag}dekestrix]=$(calls_per_file "$dec" '*.cpt')
  fi
done
small_clean
cp_median=$(median_seconds small-cp.file)
echo
echo "Many small files (5,000 x 2,000 bytes and 500 x 200,000 bytes, one pattern, no terminal):"
printf '  %-26s median %s s\n' "cp *.txt dst/" "$cp_median"
for build in "${small_programs[@]}"; do
  tag=""
  [[ $build == before ]] && tag=before-
  for program in kestrix dekestrix; do
    name="small-$tag$program"
    printf '  %-26s median %s s  %s x cp (target 1.5 x)  %s calls per file (target 30)  peak %s KiB\n' \
      "$tag$program" "$(median_seconds "$name.file")" \
      "$(ratio "$(median_seconds "$name.file")" "$cp_median")" "${small_calls[$tag$program]:--}" \
      "$(peak_kib "$name.file")"
  done
done

# Peak memory is flat: a file of 1 MiB beside the file above.
mode=file
head -c $((1024 * 1024)) "$work/PLAIN.BIN" >"$work/program/ONE.BIN"
run one-kestrix "$work/program" "$kestrix" ONE.BIN
run one-dekestrix "$work/program" "$dekestrix" ONE.cpt
echo
echo "Peak memory, program key, no terminal: 1 MiB file kestrix $(peak_kib one-kestrix.file) KiB," \
  "dekestrix $(peak_kib one-dekestrix.file) KiB; $mib MiB file kestrix ${peak[kestrix-program.file]:-?} KiB," \
  "dekestrix ${peak[dekestrix-program.file]:-?} KiB (target at most 8192 KiB, flat)"
