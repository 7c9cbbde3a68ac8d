/*
 * Lays out the plain name header for enciphering and turns a stored name into the decryptor's
 * output name.
 */
#include "cipher/NameHeader.h"

#include "platform/Path.h"

#include <algorithm>

namespace kestrix {

size_t PlaceNameHeader(std::string_view storedName, uint8_t *out) {
  // The length must fit one byte: 255 is stored as 255, but 256 would wrap to 0.
  out[0] = static_cast<uint8_t>(storedName.size());
  std::copy(storedName.begin(), storedName.end(), out + 1);
  return NameHeaderSize(storedName.size());
}

namespace {

std::string BareStoredName(std::string_view storedName) {
  std::string name(storedName);
  return name.substr(sys::SplitPath(name).directory.size());
}

} // namespace

std::string DecipheredName(std::string_view storedName) {
  std::string name(1, '$');
  name += BareStoredName(storedName);
  return name;
}

} // namespace kestrix
