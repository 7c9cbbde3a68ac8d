#!/usr/bin/env bash
# Builds the fuzz targets in their own tree and runs them side by side, each
# for a bounded time on a scratch copy of its committed seed corpus, so that the repository does
# not grow. Fails on any finding: a crash, a sanitizer report, a broken
# invariant, a leak, a timeout or running out of memory.
#
#   tests/fuzz/run-fuzzers.sh [target ...]       default: every target
#
# Environment:
#   FUZZ_SECONDS    seconds per target (default 60)
#   FUZZ_BUILD_DIR  the build tree (default build/fuzz)
#   FUZZ_KEEP       directory that keeps the grown corpora and the logs
#                   (default: nothing is kept but the findings)
#   CXX             the clang++ to build with (default clang++)
#
# A finding is copied to $FUZZ_BUILD_DIR/findings/; replay it with
#   $FUZZ_BUILD_DIR/tests/fuzz/<target> <file>
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)

seconds=${FUZZ_SECONDS:-60}
build=${FUZZ_BUILD_DIR:-build/fuzz}
case $build in /*) ;; *) build=$root/$build ;; esac
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fuzz_decrypt fuzz_pattern fuzz_keystream)

# Per target: the longest input (fuzz_decrypt needs files that cross two
# blocks of 15000 bytes, with room for a key seed) and the time one input may
# take before it counts as hanging.
max_len() {
  case $1 in
  fuzz_decrypt) echo 40000 ;;
  fuzz_pattern) echo 4096 ;;
  fuzz_keystream) echo 4096 ;;
  *) echo 4096 ;;
  esac
}
timeout_for() {
  case $1 in
  fuzz_pattern) echo 10 ;;
  *) echo 30 ;;
  esac
}

# The same settings as the "fuzz" configure preset, spelled out so that the
# build directory can be chosen.
cmake -S "$root" -B "$build" -DKESTRIX_FUZZ=ON -DKESTRIX_TESTS=OFF -DKESTRIX_WERROR=ON \
  -DCMAKE_CXX_COMPILER="${CXX:-clang++}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g" >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

# Scratch space on a memory file system when there is one: the targets write
# their files there too (they use $TMPDIR).
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  scratch=$(mktemp -d /dev/shm/kestrix-fuzz-run.XXXXXX)
else
  scratch=$(mktemp -d)
fi
trap 'rm -rf "$scratch"' EXIT

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:symbolize=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# The targets run side by side, each for the whole time and into its own log,
# and are reported one after another in the order given.
run_target() {
  local target=$1 status=0
  local corpus=$scratch/corpus-$target artifacts=$scratch/artifacts-$target
  mkdir -p "$corpus" "$artifacts"
  cp -R "$root/tests/fuzz/corpus/$target/." "$corpus/"
  # Absolute paths throughout: the decryption target changes its working
  # directory while it runs an input. Each target has a scratch directory of
  # its own for the files it writes.
  mkdir -p "$scratch/tmp-$target"
  TMPDIR=$scratch/tmp-$target "$build/tests/fuzz/$target" "$corpus" \
    -max_total_time="$seconds" -max_len="$(max_len "$target")" \
    -timeout="$(timeout_for "$target")" -rss_limit_mb=2560 -print_final_stats=1 \
    -artifact_prefix="$artifacts/" >"$scratch/$target.log" 2>&1 || status=$?
  echo "$status" >"$scratch/$target.status"
}

for target in "${targets[@]}"; do
  echo "== $target: ${seconds}s, -max_len=$(max_len "$target")"
  run_target "$target" &
done
wait

failed=()
summary=()
for target in "${targets[@]}"; do
  corpus=$scratch/corpus-$target
  artifacts=$scratch/artifacts-$target
  log=$scratch/$target.log
  status=$(cat "$scratch/$target.status" 2>/dev/null || echo "?")

  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  last=$(grep -E '^#[0-9]+.*cov: ' "$log" | tail -n 1 || true)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  corp=$(sed -n 's/.* corp: \([^ ]*\).*/\1/p' <<<"$last")
  line="$target: executions ${executions:-?}, cov ${cov:-?}, ft ${ft:-?}, corpus ${corp:-?}"

  found=$(find "$artifacts" -type f | sort)
  if [ "$status" != 0 ] || [ -n "$found" ]; then
    failed+=("$target")
    line="$line: FINDING (exit status $status)"
    echo "---- $target log (last 60 lines)"
    tail -n 60 "$log"
    mkdir -p "$build/findings"
    for file in $found; do
      cp "$file" "$build/findings/$target-$(basename "$file")"
      echo "---- finding kept as $build/findings/$target-$(basename "$file") ($(stat -c %s "$file") bytes):"
      od -A d -t x1 "$file" | head -n 20
    done
  fi
  summary+=("$line")
  echo "$line"

  if [ -n "${FUZZ_KEEP:-}" ]; then
    mkdir -p "$FUZZ_KEEP/$target"
    cp -R "$corpus/." "$FUZZ_KEEP/$target/"
    cp "$log" "$FUZZ_KEEP/$target.log"
  fi
done

echo "== fuzzing summary"
printf '%s\n' "${summary[@]}"
echo "fuzzing: $((${#summary[@]} - ${#failed[@]})) passed, ${#failed[@]} failed"
if [ ${#failed[@]} -gt 0 ]; then
  echo "findings in: ${failed[*]}" >&2
  exit 1
fi
