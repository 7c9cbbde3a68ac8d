#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets into tests/fuzz/corpus/.

    make_corpus.py path/to/kestrix

The seeds of fuzz_decrypt hold real enciphered files: the encryptor given on
the command line enciphers plain files with the very key that the target
builds from the seed's key part. The other seeds follow the input layouts
described at the head of each target's source. Every seed is small; the
targets' size classes stretch them to files and keys of several blocks.

Run it again only to add seeds: the fuzzers grow their own corpora from these.
"""

import os
import pathlib
import shutil
import struct
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
CORPUS = HERE / "corpus"


def sample(size, seed):
    """size bytes of a fixed pseudo-random sequence."""
    x = seed
    out = bytearray()
    for _ in range(size):
        x = (x * 1103515245 + 12345) % 2**31
        out.append(x >> 16 & 0xFF)
    return bytes(out)


def text(size):
    line = b"The quick brown fox jumps over the lazy dog 0123456789.\n"
    return (line * (size // len(line) + 1))[:size]


def repeated(seed, size):
    return (seed * (size // len(seed) + 1))[:size] if seed else bytes(size)


def encipher_with_kestrix(kestrix, key, name, plain):
    """The file that the encryptor writes for the plain file under the key."""
    with tempfile.TemporaryDirectory() as work:
        work = pathlib.Path(work)
        (work / "kestrix.exe").write_bytes(key)
        (work / name).write_bytes(plain)
        subprocess.run([kestrix, name], cwd=work, check=True, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, start_new_session=True)
        return (work / (name.split(".")[0] + ".cpt")).read_bytes()


# fuzz_decrypt: key shape, p, file shape, q, key seed, file source.
PLAIN_FORM = 0x08


def decrypt_seed(key_shape, p, file_shape, q, key_seed, source):
    return bytes([key_shape, p, file_shape, q]) + key_seed + source


def plain_header(name, data):
    return bytes([len(name)]) + name + data


def decrypt_seeds(kestrix):
    seeds = {}
    # A key of 1 + 96 bytes, taken whole from the seed; a short file.
    key = sample(97, 1)
    seeds["real-report-key97"] = decrypt_seed(
        4, 96, 0, 0, key, encipher_with_kestrix(kestrix, key, "REPORT.TXT", text(300)))
    # A key of one byte; a name without extension.
    key = b"K"
    seeds["real-readme-key1"] = decrypt_seed(
        1, 0, 0, 0, key, encipher_with_kestrix(kestrix, key, "README", sample(1000, 2)))
    # A key of 1 + 166 * 60 = 9961 bytes, a 512-byte seed repeated; a plain
    # file of one whole block behind a 12-character name: 15013 bytes.
    seed = sample(512, 3)
    seeds["real-block-key9961"] = decrypt_seed(
        15, 166, 0, 0, seed,
        encipher_with_kestrix(kestrix, repeated(seed, 9961), "ABCDEFGH.TXT", text(15000)))
    # A key of 15000 bytes; the typical file of 20000 bytes: 20011 bytes.
    seed = sample(512, 4)
    seeds["real-20000-key15000"] = decrypt_seed(
        11, 0, 0, 0, seed,
        encipher_with_kestrix(kestrix, repeated(seed, 15000), "REPORT.TXT", text(20000)))

    # Plain form: the target enciphers the file source itself.
    # (A key of more than 512 bytes takes a seed of 512.)
    key_seed = sample(512, 5)
    seeds["plain-20000-key30000"] = decrypt_seed(
        13, 0, 5 | PLAIN_FORM, 0, key_seed, plain_header(b"REPORT.TXT", text(100)))
    seeds["plain-directories"] = decrypt_seed(
        5, 63, 2 | PLAIN_FORM, 100, key_seed[:64], plain_header(b"a/b\\c:NAME.TXT", text(50)))
    seeds["plain-backslash-colon"] = decrypt_seed(
        5, 63, 2 | PLAIN_FORM, 100, key_seed[:64], plain_header(b"C:\\DIR\\A.B", text(50)))
    seeds["plain-length0-5000"] = decrypt_seed(
        5, 63, 3 | PLAIN_FORM, 10, key_seed[:64], plain_header(b"", text(80)))
    seeds["plain-header-cut"] = decrypt_seed(
        5, 63, 2 | PLAIN_FORM, 100, key_seed[:64], plain_header(b"N" * 200, b""))
    seeds["plain-header-only"] = decrypt_seed(
        5, 63, 2 | PLAIN_FORM, 28, key_seed[:64], plain_header(b"H" * 127, b""))
    seeds["plain-nul-name"] = decrypt_seed(
        5, 63, 2 | PLAIN_FORM, 100, key_seed[:64], plain_header(b"a\0b", text(50)))
    seeds["plain-dotdot"] = decrypt_seed(
        5, 63, 2 | PLAIN_FORM, 100, key_seed[:64], plain_header(b"x/..", text(50)))
    seeds["plain-longest-name"] = decrypt_seed(
        5, 63, 2 | PLAIN_FORM, 255, key_seed[:64], plain_header(b"L" * 255, text(50)))
    seeds["plain-35000-key29999"] = decrypt_seed(
        12, 0, 7 | PLAIN_FORM, 10, key_seed, plain_header(b"BIG.DAT", sample(200, 6)))
    seeds["empty-key"] = decrypt_seed(0, 0, 2, 100, b"", sample(60, 7))
    return seeds


# fuzz_pattern: pattern length (little-endian), pattern, name.
def pattern_seed(pattern, name):
    return struct.pack("<H", len(pattern)) + pattern + name


def pattern_seeds():
    return {
        "extension": pattern_seed(b"*.cpt", b"REPORT.cpt"),
        "question": pattern_seed(b"?EPORT.*", b"REPORT.TXT"),
        "many-stars": pattern_seed(b"*a" * 40 + b"*b", b"a" * 300),
        "directory": pattern_seed(b"d/*", b"a/b.c/d.e.f"),
        "link-directory": pattern_seed(b"linkdir/?*", b".hidden"),
        "star-dot-star": pattern_seed(b"*.*", b"noext"),
        "brackets": pattern_seed(b"[set]\\*", b"[set]\\x"),
        "nul": pattern_seed(b"a\0*", b"a\0b"),
        "empty": pattern_seed(b"", b""),
        "missing-directory": pattern_seed(b"no/such/*", b"dir/sub/x.t"),
    }


# fuzz_keystream: shape, p, extra and change kind (little-endian), weight
# (little-endian), key seed, tail.
WEIGHT = 0x40
CHANGES = 0x80
NON_NEGATIVE_WEIGHT_LIMIT = 8421504


def keystream_seed(shape, p, extra, weight, key_seed, tail=b"", change=0):
    return bytes([shape, p]) + struct.pack("<Hi", extra | change << 12, weight) + key_seed + tail


def keystream_seeds():
    calls = bytes([0, 3, 1, 0, 2, 250, 3, 17, 4, 1, 1, 200, 2, 7])
    return {
        "one-byte": keystream_seed(0, 0, 100, 0, b"K"),
        "key100-calls": keystream_seed(4, 99, 300, 0, sample(100, 8), calls),
        "key15000": keystream_seed(11, 0, 0, 0, sample(64, 9)),
        "key30001-calls": keystream_seed(15, 0, 4095, 0, sample(1024, 10), calls + sample(40, 11)),
        "key45000": keystream_seed(17, 0, 7, 0, sample(64, 12)),
        "key4096": keystream_seed(24, 0, 10, 0, sample(1024, 13), calls),
        "range-rule": keystream_seed(3 | WEIGHT, 0, 0, 8421504 - 100, b"\xff\xfe\x80"),
        "weight-overflow": keystream_seed(7 | WEIGHT, 200, 50, 2**31 - 150, sample(201, 14)),
        "mib": keystream_seed(28, 0, 0, 0, sample(256, 15)),
        "deltaof": keystream_seed(3, 0, 0, 0, b"abc", bytes([255, 0, 0, 0, 0x80, 200, 0xff, 0xff, 0xff, 0xff])),
        # The key file changes right after Start: grown by a byte, emptied,
        # shrunk to half, and a key of two blocks grown by one more.
        "changed-grown": keystream_seed(CHANGES | 4, 99, 100, 0, sample(100, 16), calls, change=5),
        "changed-emptied": keystream_seed(CHANGES | 4, 99, 0, 0, sample(100, 17), calls, change=0),
        "changed-shrunk": keystream_seed(CHANGES | 4, 99, 10, 0, sample(100, 18), calls, change=2),
        "changed-30000": keystream_seed(CHANGES | 14, 0, 0, 0, sample(1024, 19), calls, change=7),
        # Delta runs across the weight boundaries, on 200 tail bytes.
        "runs-limit": keystream_seed(WEIGHT | 3, 0, 0, NON_NEGATIVE_WEIGHT_LIMIT - 50, b"xyz", sample(200, 20)),
        "runs-negative": keystream_seed(WEIGHT | 3, 0, 0, -100, b"xyz", sample(200, 21)),
        "runs-largest": keystream_seed(WEIGHT | 3, 0, 0, 2**31 - 60, b"xyz", sample(200, 22)),
    }


def write(target, seeds):
    directory = CORPUS / target
    if directory.exists():
        shutil.rmtree(directory)
    directory.mkdir(parents=True)
    for name, data in seeds.items():
        (directory / name).write_bytes(data)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    kestrix = os.path.abspath(sys.argv[1])
    write("fuzz_decrypt", decrypt_seeds(kestrix))
    write("fuzz_pattern", pattern_seeds())
    write("fuzz_keystream", keystream_seeds())


if __name__ == "__main__":
    main()
