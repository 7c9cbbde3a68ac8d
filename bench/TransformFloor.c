/* The one-file transform floor: what any program that reads a file, changes
   every byte and writes it costs, at the programs' own transfer size. It
   reads INPUT 960,000 bytes at a time, adds 1 to every byte, and writes the
   transfer to OUTPUT, a new file.

   Usage: TransformFloor INPUT OUTPUT */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

enum { kTransfer = 64 * 15000 };

static unsigned char buffer[kTransfer];

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s INPUT OUTPUT\n", argv[0]);
    return 2;
  }
  int in = open(argv[1], O_RDONLY);
  int out = open(argv[2], O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (in < 0 || out < 0) {
    perror("open");
    return 1;
  }
  for (;;) {
    ssize_t got = read(in, buffer, sizeof buffer);
    if (got < 0) {
      perror("read");
      return 1;
    }
    if (got == 0)
      break;
    for (ssize_t i = 0; i < got; ++i)
      buffer[i] = (unsigned char)(buffer[i] + 1);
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
