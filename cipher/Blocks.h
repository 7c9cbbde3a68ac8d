#pragma once

#include <cstddef>

// The unit of every block read and write, and the size of the key and input buffers.
constexpr size_t BlockSize = 15000;
// Both block loops end after a block whose count is below this.
constexpr size_t ShortBlockLimit = 5000;
