// The pinned vector of the file format in tests/fixtures/vector: the files
// VECTOR.TXT and its enciphered form VECTOR.cpt (the key file key.bin), made once and kept, so that
// the cipher, the programs and the restated format are all held to the same bytes. Free of the test
// framework: a file that cannot be read throws, which a test reports with the path.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace support {

inline std::string VectorPath(const std::string &name) {
  return std::string(KESTRIX_FIXTURES) + "/vector/" + name;
}

inline std::string VectorFile(const std::string &name) {
  std::ifstream in(VectorPath(name), std::ios::binary);
  if (!in)
    throw std::runtime_error("cannot read the fixture " + VectorPath(name));
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<uint8_t> VectorBytes(const std::string &name) {
  const std::string bytes = VectorFile(name);
  return {bytes.begin(), bytes.end()};
}

} // namespace support
