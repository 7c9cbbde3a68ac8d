#!/usr/bin/env bash
# Installs, on Debian or Ubuntu, every package that the build, the tests, the
# fuzz targets, the packaging checks and the Windows build need, so that no
# test is skipped for want of a tool. This is the one list: .ci/run and
# scripts/windows-test.sh install from it too. Only what is missing is
# installed; run it as root, or as a user who may use sudo.
#
#   bash scripts/install-deps.sh           install what is missing
#   bash scripts/install-deps.sh --list    print the list, one package a line
set -euo pipefail

packages=(
  # The build and the Debian package.
  cmake g++ make file dpkg-dev git
  # The tests: GoogleTest; strace holds a system call back to place a change;
  # setfacl (acl) gives a replaced file an access list; setpriv (util-linux)
  # runs a program as another user.
  libgtest-dev strace acl util-linux
  # The tests of the file systems other than the build machine's: made in an
  # image file and mounted.
  dosfstools exfatprogs exfat-fuse fusefat ntfs-3g
  # The tests of the programs built for other processors, run under qemu.
  g++-aarch64-linux-gnu g++-arm-linux-gnueabihf g++-s390x-linux-gnu qemu-user
  # The fuzz targets: clang with libFuzzer and the sanitizer runtimes; the
  # layout check.
  clang libclang-rt-dev clang-format
  # The packaging checks (scripts/package-check.sh).
  mandoc lintian man-db gzip
  # The Windows build and its tests under wine (scripts/windows-test.sh).
  g++-mingw-w64-x86-64-posix wine wine64 googletest unzip
)

if [ "${1:-}" = --list ]; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
  [ "$status" = installed ] || missing+=("$package")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: every package is installed"
  exit 0
fi
echo "install-deps: installing ${missing[*]}"
as_root=()
[ "$(id -u)" = 0 ] || as_root=(sudo)
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
