/* The one-file transform floor: what any program that reads a file, changes
   every byte and writes it costs. It reads INPUT TRANSFER bytes at a time
   (960,000 unless told: the programs' own transfer), adds 1 to every byte
   where it was read, and writes the transfer to OUTPUT, a new file.

   The byte loop runs over whole 64-byte pieces, a count the compiler can
   vectorise at -O2 without a scalar tail for every transfer: a floor that
   spends its time on a byte at a time would sit above the programs it is
   meant to bound.

   Usage: TransformFloor INPUT OUTPUT [TRANSFER] */
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

enum { kDefaultTransfer = 64 * 15000, kLargestTransfer = 1 << 24, kPiece = 64 };

static _Alignas(64) unsigned char buffer[kLargestTransfer + kPiece];

static void AddOne(unsigned char *bytes, size_t count) {
  const size_t pieces = (count + kPiece - 1) / kPiece;
  for (size_t piece = 0; piece < pieces; ++piece) {
    unsigned char *const p = bytes + piece * kPiece;
    for (int i = 0; i < kPiece; ++i)
      p[i] = (unsigned char)(p[i] + 1);
  }
}

int main(int argc, char **argv) {
  if (argc != 3 && argc != 4) {
    fprintf(stderr, "usage: %s INPUT OUTPUT [TRANSFER]\n", argv[0]);
    return 2;
  }
  const long transfer = argc == 4 ? strtol(argv[3], NULL, 10) : kDefaultTransfer;
  if (transfer < 1 || transfer > kLargestTransfer) {
    fprintf(stderr, "%s: TRANSFER must lie in 1..%d\n", argv[0], kLargestTransfer);
    return 2;
  }
  int in = open(argv[1], O_RDONLY);
  int out = open(argv[2], O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (in < 0 || out < 0) {
    perror("open");
    return 1;
  }
  for (;;) {
    ssize_t got = read(in, buffer, (size_t)transfer);
    if (got < 0) {
      perror("read");
      return 1;
    }
    if (got == 0)
      break;
    /* The last piece may run past the bytes read, into the buffer's spare
       piece: those bytes are never written. */
    AddOne(buffer, (size_t)got);
    for (ssize_t put = 0; put < got;) {
      ssize_t n = write(out, buffer + put, (size_t)(got - put));
      if (n <= 0) {
        perror("write");
        return 1;
      }
      put += n;
    }
  }
  return close(out) == 0 && close(in) == 0 ? 0 : 1;
}
