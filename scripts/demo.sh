#!/usr/bin/env bash
# Enciphers a sample file with kestrix, restores it with dekestrix and compares.
set -euo pipefail
kestrix=$1 dekestrix=$2 dir=$3
rm -rf "$dir" && mkdir -p "$dir" && cd "$dir"
cp "$kestrix" kestrix.exe # the key file: the encryptor's own program file
for i in $(seq 1 400); do echo "Line $i of the quarterly report."; done > REPORT.TXT
echo "== kestrix REPORT.TXT"
"$kestrix" REPORT.TXT
echo
echo "== dekestrix REPORT.cpt"
"$dekestrix" REPORT.cpt
echo
cmp REPORT.TXT '$REPORT.TXT'
ls -l REPORT.TXT REPORT.cpt '$REPORT.TXT'
echo "== $dir: REPORT.cpt is enciphered, \$REPORT.TXT is identical to REPORT.TXT"
