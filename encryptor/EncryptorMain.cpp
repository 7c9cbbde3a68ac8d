#include "encryptor/EncryptRun.h"
#include "front/Entry.h"
#include "front/Usage.h"

int main(int argc, char **argv) {
  static const kestrix::Program encryptor{"kestrix", kestrix::kEncryptorUsage,
                                          kestrix::ExtensionRule::RefuseEnciphered,
                                          kestrix::EncryptRun};
  kestrix::RunProgram(argc, argv, encryptor);
}
