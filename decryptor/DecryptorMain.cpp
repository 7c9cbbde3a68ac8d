#include "decryptor/DecryptRun.h"
#include "front/Entry.h"
#include "front/Usage.h"

int main(int argc, char **argv) {
  static const Program decryptor{kDecryptorUsage, ExtensionRule::RequireEnciphered, DecryptRun};
  RunProgram(argc, argv, decryptor);
}
