#include "encryptor/EncryptRun.h"
#include "front/Entry.h"
#include "front/Usage.h"

int main(int argc, char **argv) {
  static const Program encryptor{kEncryptorUsage, ExtensionRule::RefuseEnciphered, EncryptRun};
  RunProgram(argc, argv, encryptor);
}
