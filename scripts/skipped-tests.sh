#!/usr/bin/env bash
# Prints the tests that the last ctest run of each build tree skipped, one a
# line with the reason the test gave, so that a skip is seen without a
# search through the whole log. ctest shows a skipped test's output nowhere
# but in the tree's Testing/Temporary/LastTest.log, which is read here.
#
#   bash scripts/skipped-tests.sh BUILD_DIR...
set -euo pipefail
for build in "$@"; do
  log=$build/Testing/Temporary/LastTest.log
  if [ ! -f "$log" ]; then
    echo "  $build: no test log"
    continue
  fi
  # GoogleTest writes "FILE:LINE: Skipped", the reason's lines, then
  # "[  SKIPPED ] NAME (N ms)".
  skipped=$(awk '
    /^\[ RUN      \] / { name = $4; reason = ""; inReason = 0; next }
    / Skipped$/ && name != "" { inReason = 1; next }
    /^\[  SKIPPED \] .* \([0-9]+ ms\)$/ {
      if (name != "") print "    " name ": " (reason == "" ? "(no reason given)" : reason)
      name = ""; inReason = 0; next
    }
    inReason && NF > 0 { reason = reason == "" ? $0 : reason "; " $0 }
  ' "$log")
  if [ -z "$skipped" ]; then
    echo "  $build: none skipped"
  else
    echo "  $build: $(grep -c . <<<"$skipped") skipped"
    echo "$skipped"
  fi
done
