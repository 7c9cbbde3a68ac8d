#include "decryptor/DecryptRun.h"
#include "front/Entry.h"
#include "front/Usage.h"

int main(int argc, char **argv) {
  static const kestrix::Program decryptor{"dekestrix", kestrix::kDecryptorUsage,
                                          kestrix::ExtensionRule::RequireEnciphered,
                                          kestrix::DecryptRun};
  kestrix::RunProgram(argc, argv, decryptor);
}
