#!/usr/bin/env bash
# Fails when a text that the programs can print is missing from the list of
# messages that users read: the user guide's "Messages" section and the man
# pages' DIAGNOSTICS (man/diagnostics.mdoc, which both pages share). The
# zip's USAGE.txt is made from the guide's section, so it holds the same.
#
# A message is a string literal of the programs' sources (front/, encryptor/,
# decryptor/, platform/; not the usage screen, which is its own) that reads
# as a sentence: words with a blank between them, ending in "." or "!" (or
# "error"), such as " was not found." or "Try again.". A literal that a
# message is built from ("NAME was not " + "restored" + ": its output name
# ...") is looked for on its own. printf conversions (%03d, %04X) stand for
# any run of digits and capitals.
#
#   bash tests/docs/messages-listed.sh SOURCE_DIR
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
cd "$root"

# The documents as one line each, line ends and the indent after them as one
# blank; in the man page source, without mdoc's zero-width escapes.
guide=$(awk '/^## Messages$/ { on = 1; next } /^## / { on = 0 } on' docs/guide.md |
  perl -0777 -pe 's/\n[ \t]*/ /g')
[ -n "$guide" ] || { echo "docs/guide.md has no Messages section" >&2; exit 1; }
diagnostics=$(perl -0777 -pe 's/\\&//g; s/\\e/\\/g; s/\\ / /g; s/\n[ \t]*/ /g' man/diagnostics.mdoc)

# Each literal, unescaped, with the file it is in: comments and character
# literals dropped first, wide literals (L"...") left out.
literals=$(find front encryptor decryptor platform -name '*.cpp' -o -name '*.h' | sort |
  grep -vx 'front/Usage.cpp' | while read -r source; do
    perl -0777 -ne '
      s{//[^\n]*}{}g;
      s{'\''(?:\\.|[^'\''\\])'\''}{}g;
      while (/(L?)"((?:[^"\\\n]|\\.)*)"/g) {
        next if $1 ne "";
        my $text = $2;
        $text =~ s/\\n$//;
        $text =~ s/\\(.)/$1/g;
        print "$ARGV\t$text\n";
      }' "$source"
  done)

missing=0
checked=0
while IFS=$'\t' read -r source text; do
  [[ $text =~ ^[\ :]*[A-Za-z][^\"]*\ [^\"]*([.!]|error)$ ]] || continue
  message=$(sed -E 's/^[ :]+//' <<<"$text")
  # The message as a regular expression: its text, with each printf
  # conversion as a run of digits and capitals.
  pattern=$(perl -e '$_ = shift; s/([^A-Za-z0-9%])/\\$1/g; s/%0?[0-9]*[dX]/[0-9A-Z]+/g; print' -- "$message")
  checked=$((checked + 1))
  for place in guide diagnostics; do
    if ! grep -qP -- "$pattern" <<<"${!place}"; then
      case $place in
      guide) where="docs/guide.md, section Messages" ;;
      diagnostics) where="man/diagnostics.mdoc (DIAGNOSTICS of both man pages)" ;;
      esac
      echo "$source: \"$message\" is missing from $where" >&2
      missing=$((missing + 1))
    fi
  done
done <<<"$literals"
[ "$checked" -gt 10 ] || { echo "only $checked messages found in the sources: the search is broken" >&2; exit 1; }
[ "$missing" = 0 ] || exit 1
echo "$checked messages of the sources, each in the guide's Messages section and in DIAGNOSTICS"
