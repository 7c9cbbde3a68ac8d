#!/usr/bin/env bash
# Times kestrix and dekestrix over many small files in one directory, where
# what a run does per file (the checks, the own file, its publication, the
# start of its write-back) weighs more than the block loop: the encryptor
# making every .cpt file anew, the decryptor making every "$" file anew, and
# the decryptor again, replacing each. Prints the median wall time of each
# step and of the `sync` after it (the write-back the run left to the system),
# per build given.
#
# Usage: bench/run-small-files.sh KESTRIX DEKESTRIX [KESTRIX DEKESTRIX ...]
#
# Environment:
#   KESTRIX_BENCH_FILES    how many files (5000)
#   KESTRIX_BENCH_BYTES    the size of each plain file (4096)
#   KESTRIX_BENCH_ROUNDS   rounds; the builds take turns within each (5)
#   TMPDIR                 where the work directory is made (/tmp)
set -euo pipefail
export LC_ALL=C

[ $# -ge 2 ] && [ $(($# % 2)) -eq 0 ] || {
  echo "usage: $0 KESTRIX DEKESTRIX [KESTRIX DEKESTRIX ...]" >&2
  exit 2
}
files=${KESTRIX_BENCH_FILES:-5000}
bytes=${KESTRIX_BENCH_BYTES:-4096}
rounds=${KESTRIX_BENCH_ROUNDS:-5}
builds=()
while [ $# -gt 0 ]; do
  builds+=("$(realpath "$1") $(realpath "$2")")
  shift 2
done

work=$(mktemp -d "${TMPDIR:-/tmp}/kestrix-small.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

# One set of plain files for every run, and the key: the first build's
# kestrix program file, as in normal use.
mkdir "$work/plain"
head -c $((files * bytes)) /dev/urandom | split -a 5 -d -b "$bytes" - "$work/plain/F"
for name in "$work"/plain/F*; do mv "$name" "$name.TXT"; done
read -r first _ <<<"${builds[0]}"

now() { date +%s%N; }
median() { sort -n | awk '{ v[NR] = $1 } END { printf "%.3f", v[int((NR + 1) / 2)] / 1e9 }'; }

declare -A took
for ((round = 1; round <= rounds; ++round)); do
  for index in "${!builds[@]}"; do
    read -r kestrix dekestrix <<<"${builds[$index]}"
    dir=$work/run
    rm -rf "$dir"
    mkdir "$dir"
    cp "$work"/plain/F*.TXT "$dir/"
    cp "$first" "$dir/kestrix.exe"
    steps=("encrypt:$kestrix:*.TXT" "decrypt-new:$dekestrix:*.cpt" "decrypt-replace:$dekestrix:*.cpt")
    for step in "${steps[@]}"; do
      IFS=: read -r label program argument <<<"$step"
      sync
      start=$(now)
      (cd "$dir" && setsid "$program" "$argument" >/dev/null 2>&1 </dev/null)
      middle=$(now)
      sync
      end=$(now)
      took[$index,$label,run]+="$((middle - start)) "
      took[$index,$label,sync]+="$((end - middle)) "
    done
    count=$(find "$dir" -name '$F*' | wc -l)
    [ "$count" -eq "$files" ] || { echo "run-small-files.sh: $count of $files files restored" >&2; exit 1; }
  done
done

printf '%d files of %d bytes, median of %d rounds, seconds\n' "$files" "$bytes" "$rounds"
printf '%-48s %-16s %8s %8s\n' build step run sync
for index in "${!builds[@]}"; do
  read -r kestrix _ <<<"${builds[$index]}"
  for label in encrypt decrypt-new decrypt-replace; do
    run=$(tr ' ' '\n' <<<"${took[$index,$label,run]}" | grep . | median)
    flush=$(tr ' ' '\n' <<<"${took[$index,$label,sync]}" | grep . | median)
    printf '%-48s %-16s %8s %8s\n' "$(dirname "$(dirname "$kestrix")")" "$label" "$run" "$flush"
  done
done
