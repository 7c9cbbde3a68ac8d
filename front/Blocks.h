#pragma once

#include <cstddef>

// The unit of every block read and write of both programs' runs, and the size
// of their input and output buffers. The key file is read in chunks of its own
// (KeyChunkSize).
constexpr size_t BlockSize = 15000;
// Both block loops end after a block whose count is below this.
constexpr size_t ShortBlockLimit = 5000;
