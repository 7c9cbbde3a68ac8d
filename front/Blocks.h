#pragma once

#include <cstddef>

namespace kestrix {

// The unit of both programs' block loops: the progress line moves once per
// block, and a loop ends after a block whose count is below kShortBlockLimit.
constexpr size_t kBlockSize = 15000;
// Both block loops end after a block whose count is below this.
constexpr size_t kShortBlockLimit = 5000;

// What one read of the input and one write of the output move: whole blocks,
// so that every block but the last lies in one transfer and the loops take
// them as if read one at a time. A system call per 15,000 bytes costs more
// than the copy itself; near a megabyte the cost is the copy's.
constexpr size_t kTransferBlocks = 64;
constexpr size_t kTransferSize = kTransferBlocks * kBlockSize;
// A short transfer ends in a block below kBlockSize, and perhaps one empty
// block more: never more blocks than this in one transfer.
constexpr size_t kMostBlocksPerTransfer = kTransferBlocks + 1;

} // namespace kestrix
