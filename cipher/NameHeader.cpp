#include "cipher/NameHeader.h"

#include <algorithm>

size_t PlaceNameHeader(std::string_view storedName, uint8_t *out) {
  out[0] = static_cast<uint8_t>(storedName.size());
  std::copy(storedName.begin(), storedName.end(), out + 1);
  return NameHeaderSize(storedName.size());
}

std::string BareStoredName(std::string_view storedName) {
  const size_t last = storedName.find_last_of("\\/:");
  if (last == std::string_view::npos) {
    return std::string(storedName);
  }
  return std::string(storedName.substr(last + 1));
}

std::string DecipheredName(std::string_view storedName) {
  std::string name(1, '$');
  name += BareStoredName(storedName);
  return name;
}
