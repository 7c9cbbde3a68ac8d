#!/usr/bin/env bash
# Cross-builds the Linux programs for another processor and runs every test
# under qemu-user: bash scripts/cross-test.sh aarch64|armhf|s390x
#
# First the Debug build with warnings as errors, linked statically, and its
# unit and end-to-end tests (the workflow preset linux-ARCH; the harness hands
# the programs to the emulator). Then, for the ARM machines, the Release
# programs and their packages (package-linux-ARCH): the .deb names the
# target's architecture and its libraries, passes lintian without a warning,
# and its programs, run under qemu with the target's libraries, encipher a
# file and restore it; the .tar.gz holds programs for the target.
#
# Needs cmake, g++-TRIPLET for the machine, qemu-user, and for the packages
# dpkg-dev, file and lintian; .ci/run installs them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

arch=${1:?"usage: $0 aarch64|armhf|s390x"}
case $arch in
aarch64) triplet=aarch64-linux-gnu qemu=qemu-aarch64 deb_arch=arm64 machine="ARM aarch64" ;;
armhf) triplet=arm-linux-gnueabihf qemu=qemu-arm deb_arch=armhf machine="32-bit LSB .*, ARM, EABI5" ;;
s390x) triplet=s390x-linux-gnu qemu=qemu-s390x deb_arch="" machine="" ;;
*)
  echo "cross-test: no such machine: $arch" >&2
  exit 2
  ;;
esac

step() { printf '\n== %s: %s\n' "$arch" "$*"; }
fail() {
  echo "cross-test $arch: $*" >&2
  exit 1
}

step "Debug build (static, warnings as errors) and every test under $qemu"
cmake --workflow --preset "linux-$arch"

[ -n "$deb_arch" ] || exit 0

step "Release build and its packages"
cmake --workflow --preset "package-linux-$arch" >"build/package-linux-$arch.log" 2>&1 || {
  cat "build/package-linux-$arch.log"
  fail "the package workflow failed"
}
build=$root/build/linux-$arch-release
version=$(sed -n 's/^KESTRIX_VERSION:INTERNAL=//p' "$build/CMakeCache.txt")
package_version=$(sed -n 's/^KESTRIX_PACKAGE_VERSION:INTERNAL=//p' "$build/CMakeCache.txt")
deb=$build/kestrix_${package_version}_$deb_arch.deb
tgz=$(echo "$build/kestrix-$version-Linux-"*.tar.gz)
ls -l "$deb" "$tgz"

step "The .deb: architecture $deb_arch and the target's libraries"
dpkg-deb -I "$deb"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$deb_arch" ] || fail "the .deb's architecture is not $deb_arch"
depends=$(dpkg-deb -f "$deb" Depends)
grep -q '^libc6 (>= [0-9.]*)' <<<"$depends" || fail "the .deb's dependencies lack a versioned libc6: $depends"
if grep -q -e ':' -e '-cross' <<<"$depends"; then
  fail "the .deb depends on the cross toolchain's packages: $depends"
fi

step "lintian"
lintian_options=(--display-info --fail-on error,warning)
[ "$(id -u)" = 0 ] && lintian_options+=(--allow-root)
lintian "${lintian_options[@]}" "$deb" || fail "lintian reports the above"
echo "no errors or warnings"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kestrix-cross-$arch.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

step "The unpacked .deb's programs, under $qemu -L /usr/$triplet"
dpkg-deb -x "$deb" "$scratch/deb"
bin=$scratch/deb/usr/bin
for program in kestrix dekestrix; do
  file "$bin/$program" | grep -q "$machine" || fail "$program is not a program for $arch: $(file "$bin/$program")"
done
# The quick start's round trip, as scripts/demo.sh makes it, with each
# program run by the emulator; without a terminal, so that the console text
# is captured.
run() { setsid -w "$qemu" -L "/usr/$triplet" "$@" </dev/null; }
mkdir "$scratch/run"
(
  cd "$scratch/run"
  cp "$bin/kestrix" kestrix.exe
  for i in $(seq 1 400); do echo "Line $i of the quarterly report."; done >REPORT.TXT
  run "$bin/kestrix" REPORT.TXT && run "$bin/dekestrix" REPORT.cpt
) >"$scratch/run.log" 2>&1 || {
  cat "$scratch/run.log"
  fail "the round trip failed"
}
cmp "$scratch/run/REPORT.TXT" "$scratch/run/\$REPORT.TXT" || fail "the round trip changed the file"
echo "REPORT.TXT enciphered into REPORT.cpt and restored byte for byte"

step "The .tar.gz"
tar -xzf "$tgz" -C "$scratch"
tree=$scratch/$(basename "$tgz" .tar.gz)
for program in kestrix dekestrix; do
  cmp "$tree/bin/$program" "$bin/$program" || fail "the .tar.gz's $program is not the .deb's"
done
echo "bin/kestrix and bin/dekestrix are the .deb's programs for $arch"
echo
echo "cross-test $arch: passed"
