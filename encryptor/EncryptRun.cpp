#include "encryptor/EncryptRun.h"

void EncryptRun(std::string argument, std::string keyFileName) {
  (void)argument;
  (void)keyFileName;
}
