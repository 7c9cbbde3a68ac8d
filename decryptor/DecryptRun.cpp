#include "decryptor/DecryptRun.h"

void DecryptRun(std::string argument, std::string keyFileName) {
  (void)argument;
  (void)keyFileName;
}
