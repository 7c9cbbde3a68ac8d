#!/usr/bin/env bash
# Builds the Release programs and their packages as a user does, from the
# sources alone: a `git archive` of what git would commit (HEAD with the
# staged and unstaged changes of tracked files), unpacked and built under
# umask 002, so that neither the working tree's modes nor its build
# directories play a part. Then checks what a user gets: the man pages are
# lint-clean, `cmake --install` gives a tree whose programs run and whose
# man pages open, whose modes do not depend on the umask, the bash
# completion offers the right names, the .deb passes lintian without a
# warning and its unpacked programs run, the .tar.gz holds the install tree,
# and a second build of the same sources in a directory of another length
# gives byte-identical programs (the program file is the key), built with
# warnings as errors.
#
# Needs cmake, g++, libgtest-dev, mandoc, lintian, dpkg-dev, file, man-db and
# git; scripts/install-deps.sh installs them. Run it from anywhere: bash scripts/package-check.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kestrix-package.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

step() { printf '\n== %s\n' "$*"; }
fail() {
  echo "package-check: $*" >&2
  exit 1
}

# Runs a command without a controlling terminal, so that the programs' console
# text goes to the standard streams and can be captured.
detached() {
  if command -v setsid >/dev/null; then setsid -w "$@"; else "$@"; fi
}

# Runs the quick start's round trip (encipher a file, restore it, compare) with
# the programs in directory $1; the console text goes to a log shown on failure.
round_trip() {
  local bin=$1 dir=$2
  if ! detached bash scripts/demo.sh "$bin/kestrix" "$bin/dekestrix" "$dir" >"$dir.log" 2>&1; then
    cat "$dir.log"
    fail "round trip with $bin failed"
  fi
  echo "round trip with $bin: \$REPORT.TXT is identical to REPORT.TXT"
}

# Unpacks the sources into directory $1 as `git archive` gives them, under
# umask 002: files 0664, directories 0775.
snapshot=$(git -c user.name=package-check -c user.email=package-check@kestrix.invalid stash create)
snapshot=${snapshot:-HEAD}
unpack_sources() {
  (umask 002 && mkdir -p "$1" && git archive "$snapshot" | tar -x -C "$1")
}

step "Release build and packages from git archive $(git rev-parse --short "$snapshot") under umask 002"
source_dir=$scratch/source/kestrix
unpack_sources "$source_dir"
(umask 002 && cd "$source_dir" && cmake --workflow --preset package) >"$scratch/package.log" 2>&1 || {
  cat "$scratch/package.log"
  fail "the package workflow failed"
}
build=$source_dir/build/release
# The version as the usage screen shows it (1.1.0-dev) and as dpkg does (1.1.0~dev).
version=$(sed -n 's/^KESTRIX_VERSION:INTERNAL=//p' "$build/CMakeCache.txt")
package_version=$(sed -n 's/^KESTRIX_PACKAGE_VERSION:INTERNAL=//p' "$build/CMakeCache.txt")
deb=$build/kestrix_${package_version}_$(dpkg --print-architecture).deb
tgz=$build/kestrix-$version-Linux-$(uname -m).tar.gz
ls -l "$deb" "$tgz"

step "The usage screen names version $version"
usage=$(detached "$build/encryptor/kestrix" 2>&1 </dev/null)
grep -q "^Kestrix $version, " <<<"$usage" ||
  fail "the usage screen does not show version $version"
# --help gives the same screen on standard output, --version the version.
[ "$("$build/encryptor/kestrix" --help </dev/null 2>/dev/null)" = "$usage" ] ||
  fail "kestrix --help does not write the usage screen to standard output"
for program in encryptor/kestrix decryptor/dekestrix; do
  answer=$("$build/$program" --version </dev/null 2>/dev/null)
  [ "$answer" = "$(basename $program) $version" ] || fail "$program --version says '$answer'"
  echo "$answer"
done

step "Man pages: mandoc -Tlint"
# Every message down to style notes, from the pages' own directory, so that
# each page's reference to the other is found there, and with a manual path
# of an empty directory: a reference is looked up in the manual path first,
# and a page that an installed .deb put there, without mandoc's own database,
# would be reported as "outdated mandoc.db". Not -W all: its base-system
# checks look references up in /usr/share/man whatever -M says, and note that
# the pages name the project and its version in .Os, where a page of a BSD's
# base system names nothing, which they do on purpose.
mkdir "$scratch/no-manpath"
lint=$(cd "$build/man" && mandoc -Tlint -W style -M "$scratch/no-manpath" kestrix.1 dekestrix.1 2>&1) || true
[ -z "$lint" ] || fail "mandoc -Tlint reports:"$'\n'"$lint"
echo "clean"

step "cmake --install into a scratch prefix"
prefix=$scratch/prefix
(umask 002 && cmake --install "$build" --prefix "$prefix" >/dev/null)
expected=(
  bin/kestrix bin/dekestrix
  share/man/man1/kestrix.1 share/man/man1/dekestrix.1
  share/doc/kestrix/README.md share/doc/kestrix/docs/guide.md share/doc/kestrix/LICENSE
  share/bash-completion/completions/kestrix share/bash-completion/completions/dekestrix
)
for file in "${expected[@]}"; do
  [ -f "$prefix/$file" ] || fail "cmake --install did not install $file"
done
for program in kestrix dekestrix; do
  # The installed file is the key: it must be the file the build made.
  cmp "$prefix/bin/$program" "$build/$([ $program = kestrix ] && echo encryptor || echo decryptor)/$program"
  page=$(MANWIDTH=80 man -l "$prefix/share/man/man1/$program.1" 2>&1) || fail "man -l $program.1 failed"
  for section in "EXIT STATUS" SECURITY CAVEATS BUGS; do
    grep -q "^$section\$" <<<"$page" || fail "man -l $program.1 shows no $section section"
  done
  grep -q "^Kestrix $version  .*  Kestrix $version\$" <<<"$page" || fail "man -l $program.1 does not name Kestrix $version in its footer"
  grep -q "^${program^^}(1)  .*Kestrix General Commands Manual" <<<"$page" || fail "man -l $program.1 does not name Kestrix in its header"
done
echo "installed: ${expected[*]}"
# The modes are set by the install, not by the umask: the same tree under
# umask 077 has the same modes, programs and directories 0755, files 0644.
modes() { (cd "$1" && find . -printf '%m %p\n' | sort -k2); }
(umask 077 && cmake --install "$build" --prefix "$scratch/prefix-077" >/dev/null)
diff <(modes "$prefix") <(modes "$scratch/prefix-077") || fail "the install's modes depend on the umask"
odd=$(modes "$prefix" | awk '!($1 == 755 || $1 == 644)')
[ -z "$odd" ] || fail "modes other than 0755 and 0644 in the install tree: $odd"
echo "modes: the same under umask 002 and 077, only 0755 and 0644"
round_trip "$prefix/bin" "$scratch/installed"

step "bash completion"
completions=$scratch/completion
mkdir -p "$completions/sub"
touch "$completions"/{a.cpt,b.CPT,c.Cpt,d.txt,sub/e.cpt}
# Prints, one a line, what the completion of $1 offers for the word $2 in
# position $3.
complete_word() {
  (cd "$completions" && bash --norc --noprofile -c '
    source "$1"
    COMP_WORDS=("$2" "$3")
    [ "$4" = 2 ] && COMP_WORDS=("$2" x "$3")
    COMP_CWORD=$4
    complete -p "$2" >/dev/null
    "_$2"
    printf "%s\n" "${COMPREPLY[@]}" | sort' _ \
    "$prefix/share/bash-completion/completions/$1" "$1" "$2" "$3")
}
expect_completion() {
  local got
  got=$(complete_word "$1" "$2" "$3" | paste -sd ' ')
  [ "$got" = "$4" ] || fail "completing $1 '$2' offers '$got', not '$4'"
  echo "$1 '$2': $got"
}
expect_completion dekestrix "" 1 "a.cpt b.CPT sub"
expect_completion dekestrix "sub/" 1 "sub/e.cpt"
expect_completion dekestrix "'a" 1 "a.cpt"
expect_completion kestrix "" 1 "a.cpt b.CPT c.Cpt d.txt sub"
expect_completion kestrix "d" 1 "d.txt"
expect_completion kestrix "" 2 ""
expect_completion kestrix "--" 1 "--help --version"
expect_completion dekestrix "--v" 1 "--version"

step "The .deb: dpkg-deb -I and -c"
dpkg-deb -I "$deb"
dpkg-deb -c "$deb" | tee "$scratch/deb-contents"
for file in usr/bin/kestrix usr/bin/dekestrix usr/share/man/man1/kestrix.1.gz \
  usr/share/man/man1/dekestrix.1.gz usr/share/doc/kestrix/copyright \
  usr/share/doc/kestrix/changelog.gz usr/share/doc/kestrix/README.md.gz \
  usr/share/doc/kestrix/docs/guide.md.gz usr/share/doc/kestrix/LICENSE usr/share/bash-completion/completions/kestrix \
  usr/share/bash-completion/completions/dekestrix; do
  grep -q " \./$file\$" "$scratch/deb-contents" || fail "the .deb lacks /$file"
done
[ "$(dpkg-deb -f "$deb" Version)" = "$package_version" ] || fail "the .deb's version is not $package_version"

[ "$(dpkg-deb -f "$deb" Section)" = utils ] || fail "the .deb's section is not utils"
grep -q libc6 <<<"$(dpkg-deb -f "$deb" Depends)" || fail "the .deb's dependencies lack libc6"
# bash loads the completion files only through bash-completion's loader.
[ "$(dpkg-deb -f "$deb" Recommends)" = bash-completion ] || fail "the .deb does not recommend bash-completion"
# Debian wants every document above 4 kB compressed.
large=$(cd "$scratch" && mkdir -p docs-check && dpkg-deb -x "$deb" docs-check &&
  find docs-check/usr/share/doc -type f ! -name '*.gz' -size +4k)
[ -z "$large" ] || fail "uncompressed documents above 4 kB in the .deb: $large"

step "lintian"
# Errors and warnings fail; the info tags that remain are explained in the
# packaging notes of CONTRIBUTING.md.
lintian_options=(--display-info --fail-on error,warning)
[ "$(id -u)" = 0 ] && lintian_options+=(--allow-root)
lintian "${lintian_options[@]}" "$deb" || fail "lintian reports the above"
echo "no errors or warnings"

step "The unpacked .deb runs"
unpacked=$scratch/deb
dpkg-deb -x "$deb" "$unpacked"
cmp "$unpacked/usr/bin/kestrix" "$prefix/bin/kestrix"
MANWIDTH=80 man -l "$unpacked/usr/share/man/man1/kestrix.1.gz" >/dev/null
zcat "$unpacked/usr/share/doc/kestrix/changelog.gz" | head -1 | grep -q "^kestrix ($package_version) " ||
  fail "the changelog does not begin with version $package_version"
round_trip "$unpacked/usr/bin" "$scratch/unpacked"

step "The .tar.gz holds the install tree"
tar -xzf "$tgz" -C "$scratch"
diff -r "$prefix" "$scratch/kestrix-$version-Linux-$(uname -m)" || fail "the .tar.gz differs from the install tree"
odd=$(tar -tvzf "$tgz" | awk '!($1 == "drwxr-xr-x" || $1 == "-rwxr-xr-x" || $1 == "-rw-r--r--")')
[ -z "$odd" ] || fail "modes other than 0755 and 0644 in the .tar.gz: $odd"
echo "same as cmake --install, modes 0755 and 0644"

step "Reproducible programs: the same sources built in a second directory, warnings as errors"
# A directory whose path length differs from the first one's, so that any
# path left in a program would change its bytes. This tree is also the Release
# build with warnings as errors, the tests included: the optimiser warns of
# things a Debug build never sees, and the flag must not change a byte.
copy=$scratch/reproducibility-check/kestrix-source
unpack_sources "$copy"
(cd "$copy" && cmake --preset release -DKESTRIX_WERROR=ON -DKESTRIX_TESTS=ON &&
  cmake --build --preset release) >"$scratch/copy.log" 2>&1 || {
  cat "$scratch/copy.log"
  fail "the second build failed"
}
for program in encryptor/kestrix decryptor/dekestrix; do
  cmp "$build/$program" "$copy/build/release/$program" || fail "$program differs between $source_dir and $copy"
  echo "$program: identical in $source_dir and $copy ($(sha256sum <"$build/$program" | cut -c1-16)...)"
done
file "$build/encryptor/kestrix"

step "package-check passed"
