#!/usr/bin/env bash
# The Windows build and its tests, as CI runs them and as a developer can by
# hand: installs what is missing (scripts/install-deps.sh: among the rest,
# mingw-w64's -posix compilers, wine, GoogleTest's sources, unzip),
# cross-builds the programs and the tests with the preset windows, and runs
# every unit test and the end-to-end subset under wine in a throwaway wine
# prefix. Prints the wine start-up cost per process.
# Then the Windows release as a user gets it: the workflow package-windows
# makes kestrix-<version>-win64.zip, whose contents are checked, whose
# unpacked programs run a round trip under wine, and whose programs a second
# build of the same sources, in a directory of another length, makes again
# byte for byte.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

# Wine reads Linux file names and arguments in the locale's character set, and
# the tests' names are UTF-8. The prefix and the tests share the locale: under
# a prefix made in another one, wine prints messages of its own at each start.
export LC_ALL=C.UTF-8

WINEPREFIX=$(mktemp -d)
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kestrix-windows.XXXXXX")
stop_wine() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  rm -rf "$WINEPREFIX" "$scratch"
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

step() { printf '\n== %s\n' "$*"; }
fail() {
  echo "windows-test: $*" >&2
  exit 1
}

step "The Windows release (cmake --workflow --preset package-windows)"
cmake --workflow --preset package-windows >"$scratch/package.log" 2>&1 || {
  cat "$scratch/package.log"
  fail "the package-windows workflow failed"
}
release=build/windows-release
version=$(sed -n 's/^KESTRIX_VERSION:INTERNAL=//p' "$release/CMakeCache.txt")
folder=kestrix-$version-win64
zip=$release/$folder.zip
ls -l "$zip" "$release/encryptor/kestrix.exe" "$release/decryptor/dekestrix.exe"

step "The zip's contents"
# One folder: the two programs, the README, the licence and the short guide.
listing=$(unzip -Z1 "$zip" | sort | paste -sd ' ')
expected="$folder/LICENSE.txt $folder/README.txt $folder/USAGE.txt $folder/dekestrix.exe $folder/kestrix.exe"
[ "$listing" = "$expected" ] || fail "the zip holds '$listing', not '$expected'"
unpacked=$scratch/unpacked
mkdir -p "$unpacked"
unzip -q "$zip" -d "$unpacked"
unpacked=$unpacked/$folder
# The texts have CR LF line ends, and are the sources' text otherwise.
for text in README.txt LICENSE.txt USAGE.txt; do
  lines=$(wc -l <"$unpacked/$text")
  crlf=$(grep -c $'\r$' "$unpacked/$text" || true)
  [ "$lines" -gt 0 ] && [ "$crlf" = "$lines" ] || fail "$text: $crlf of its $lines lines end in CR LF"
  ! grep -q $'\r.' "$unpacked/$text" || fail "$text holds a CR that ends no line"
done
tr -d '\r' <"$unpacked/LICENSE.txt" | cmp - LICENSE || fail "LICENSE.txt is not LICENSE"
# Each is its source with the version and the guide's sections that it
# shares (cmake/GuideText.cmake): README.txt what differs from Linux,
# USAGE.txt the list of messages.
grep -q '^- Found names stay exact' <(tr -d '\r' <"$unpacked/README.txt") ||
  fail "README.txt does not hold the guide's list of what differs from Linux"
grep -q $'^Messages\r$' "$unpacked/USAGE.txt" && grep -q '"Try again\.": ' "$unpacked/USAGE.txt" ||
  fail "USAGE.txt does not hold the guide's list of messages"
for text in README.txt USAGE.txt; do
  ! grep -n '@[A-Z_]*@' "$unpacked/$text" || fail "$text holds a placeholder that the build did not fill in"
  grep -q "^Kestrix $version for Windows" "$unpacked/$text" || fail "$text does not name version $version"
  # Written for a Windows user: no Linux command (a package manager, sudo,
  # man pages, ./ paths) and no quoting that only a Linux shell reads ('*'
  # patterns, which cmd passes on quotes and all, $(...), `...`).
  linux=$(grep -nE "\b(apt|apt-get|dpkg|sudo|man|bash|chmod)\b|\./[A-Za-z]|'[^' ]*[*?][^' ]*'|\\$\(|\`" "$unpacked/$text" || true)
  [ -z "$linux" ] || fail "$text holds Linux-only commands or quoting:"$'\n'"$linux"
done
# The programs are the built ones (the program file is the key), console
# programs, and static: they need no DLL but the system's.
for program in encryptor/kestrix decryptor/dekestrix; do
  exe=$(basename "$program").exe
  cmp "$unpacked/$exe" "$release/$program.exe" || fail "the zip's $exe is not the built one"
  file "$unpacked/$exe" | grep -q 'PE32+ executable (console) x86-64' || fail "$exe is no 64-bit console program: $(file "$unpacked/$exe")"
  dlls=$(x86_64-w64-mingw32-objdump -p "$unpacked/$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | sort -u | paste -sd ' ')
  for dll in $dlls; do
    case ${dll^^} in
    KERNEL32.DLL | MSVCRT.DLL | USER32.DLL | SHELL32.DLL | ADVAPI32.DLL) ;;
    *) fail "$exe needs $dll, which Windows does not have" ;;
    esac
  done
  echo "$exe: $(stat -c %s "$unpacked/$exe") bytes, the built file, needs $dlls"
done
echo "the zip holds $expected, texts with CR LF"

step "A round trip with the unpacked programs under wine"
# As a user does: the key is a copy of the unpacked kestrix.exe in the folder
# of the files, and the programs run from where they were unpacked.
work=$scratch/files
mkdir -p "$work"
cp "$unpacked/kestrix.exe" "$work/kestrix.exe"
for i in $(seq 1 2000); do printf 'Line %s of the quarterly report.\r\n' "$i"; done >"$work/REPORT.TXT"
usage=$(cd "$work" && wine "$unpacked/kestrix.exe" </dev/null 2>&1 | tr -d '\r')
grep -q "^Kestrix $version, " <<<"$usage" || fail "the usage screen does not show version $version: $usage"
answer=$(cd "$work" && wine "$unpacked/dekestrix.exe" --version </dev/null 2>/dev/null | tr -d '\r')
[ "$answer" = "dekestrix $version" ] || fail "dekestrix.exe --version says '$answer'"
(cd "$work" && wine "$unpacked/kestrix.exe" REPORT.TXT </dev/null >"$scratch/kestrix.log" 2>&1) ||
  fail "kestrix.exe REPORT.TXT failed: $(cat "$scratch/kestrix.log")"
mv "$work/REPORT.TXT" "$work/REPORT.orig"
(cd "$work" && wine "$unpacked/dekestrix.exe" REPORT.cpt </dev/null >"$scratch/dekestrix.log" 2>&1) ||
  fail "dekestrix.exe REPORT.cpt failed: $(cat "$scratch/dekestrix.log")"
cmp "$work/REPORT.orig" "$work/\$REPORT.TXT" || fail "\$REPORT.TXT differs from REPORT.TXT"
! cmp -s "$work/REPORT.orig" "$work/REPORT.cpt" || fail "REPORT.cpt is not enciphered"
echo "REPORT.TXT -> REPORT.cpt -> \$REPORT.TXT: identical ($(stat -c %s "$work/REPORT.orig") bytes)"

step "Reproducible programs: the same sources built in a second directory, warnings as errors"
# From a git archive of what git would commit, in a directory whose path
# length differs from this tree's, so that any path left in a program would
# change its bytes.
snapshot=$(git -c user.name=windows-test -c user.email=windows-test@kestrix.invalid stash create)
snapshot=${snapshot:-HEAD}
copy=$scratch/reproducibility-check/kestrix-source
[ ${#copy} -ne ${#PWD} ] || copy=${copy}-x
mkdir -p "$copy"
git archive "$snapshot" | tar -x -C "$copy"
# It is also the release build with warnings as errors: the optimiser warns of
# things the Debug build of the tests never sees, and the flag changes no byte.
(cd "$copy" && cmake --preset windows-release -DKESTRIX_WERROR=ON &&
  cmake --build --preset windows-release) >"$scratch/copy.log" 2>&1 || {
  cat "$scratch/copy.log"
  fail "the second build failed"
}
for program in encryptor/kestrix decryptor/dekestrix; do
  cmp "$release/$program.exe" "$copy/$release/$program.exe" || fail "$program.exe differs between $PWD and $copy"
  echo "$program.exe: identical in $PWD and $copy (sha256 $(sha256sum <"$release/$program.exe" | cut -c1-16)...)"
done
ls -l "$zip"

step "windows-test passed"
