#!/usr/bin/env bash
# The Windows build and its tests, as CI runs them and as a developer can by
# hand: installs what is missing (mingw-w64's -posix compilers, wine,
# GoogleTest's sources), cross-builds the programs and the tests with the
# preset windows, and runs every unit test and the end-to-end subset under
# wine in a throwaway wine prefix. Prints the wine start-up cost per process.
set -euo pipefail
cd "$(dirname "$0")/.."

missing=()
command -v x86_64-w64-mingw32-g++-posix >/dev/null || missing+=(g++-mingw-w64-x86-64-posix)
command -v wine >/dev/null || missing+=(wine)
command -v wine64 >/dev/null || [ -x /usr/lib/wine/wine64 ] || missing+=(wine64)
[ -f /usr/src/googletest/CMakeLists.txt ] || missing+=(googletest)
[ -f /usr/include/gtest/gtest.h ] || missing+=(libgtest-dev)
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q "${missing[@]}"
fi

# Wine reads Linux file names and arguments in the locale's character set, and
# the tests' names are UTF-8. The prefix and the tests share the locale: under
# a prefix made in another one, wine prints messages of its own at each start.
export LC_ALL=C.UTF-8

WINEPREFIX=$(mktemp -d)
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
stop_wine() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  rm -rf "$WINEPREFIX"
}
trap stop_wine EXIT

# The wineserver and wine's services start here, before anything reads their
# output: started by ctest, they would hold its output pipe open, and every
# test would wait for them. Their own output goes nowhere.
started=$(date +%s.%N)
wineserver -p </dev/null >/dev/null 2>&1
wine cmd /c exit </dev/null >/dev/null 2>&1
awk -v a="$started" -v b="$(date +%s.%N)" 'BEGIN { printf "wine prefix made and started in %.1f s\n", b - a }'

cmake --workflow --preset windows-test

# What each further wine process costs: the usage screen of kestrix.exe
# (nothing read, nothing written but the screen), beside the Linux build's.
runs=20
measure() {
  local begin end
  begin=$(date +%s.%N)
  for _ in $(seq $runs); do "$@" </dev/null >/dev/null 2>&1 || true; done
  end=$(date +%s.%N)
  awk -v a="$begin" -v b="$end" -v n="$runs" 'BEGIN { printf "%.0f", (b - a) * 1000 / n }'
}
echo "per process: wine kestrix.exe $(measure wine build/windows/encryptor/kestrix.exe) ms," \
  "Linux kestrix $(measure build/windows/host/encryptor/kestrix) ms (mean of $runs runs)"
