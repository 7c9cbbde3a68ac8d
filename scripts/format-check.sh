#!/usr/bin/env bash
# Fails when a C++ source or header that git tracks is not laid out as
# .clang-format says; run clang-format -i on the files it names to fix them.
set -euo pipefail
cd "$(dirname "$0")/.."

format=clang-format
command -v clang-format-14 >/dev/null && format=clang-format-14
git ls-files -z -- '*.cpp' '*.h' '*.h.in' | xargs -0 "$format" --dry-run --Werror
echo "format-check: $(git ls-files -- '*.cpp' '*.h' '*.h.in' | wc -l) files laid out as .clang-format says"
