// The name header at the start of every enciphered file.
//
// An enciphered file holds, in this order and nothing else: the length L of the
// stored name as one byte, the L characters of the stored name, then the plain
// file's data. Every byte of it is enciphered with one unbroken keystream
// started afresh for the file, the length byte taking the first delta.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrix {

// The longest stored name that the length byte can tell.
constexpr size_t kMaxStoredNameLength = 255;

// The bytes that a name header of a stored name of this length takes, the
// length byte included.
constexpr size_t NameHeaderSize(size_t nameLength) {
  return 1 + nameLength;
}

// The longest name header there is.
constexpr size_t kMaxNameHeader = NameHeaderSize(kMaxStoredNameLength);

// Places the plain name header (the length byte, then the characters) at out,
// which holds NameHeaderSize(name.size()) bytes, and returns that count. The
// name holds at most kMaxStoredNameLength characters.
size_t PlaceNameHeader(std::string_view storedName, uint8_t *out);

// The name under which a file is deciphered: "$" and the stored name cut to
// its last component. Its directory part, as the system splits names, is
// dropped, so that the output always lies in the current directory. On Linux
// only "/" separates; "\" and ":" are ordinary characters of a name and stay.
std::string DecipheredName(std::string_view storedName);

} // namespace kestrix
