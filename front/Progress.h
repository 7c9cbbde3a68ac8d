#pragma once

#include <cstdint>

namespace kestrix {

// Redraws "NN% done!" in place: adds one block's share of the input's size to
// the percentage, which never passes 100. The size is asked for once per
// transfer, not once per block; the arithmetic still runs once per block.
void ShowProgress(uint64_t inputSize, double &percentage);

// The next percentage after one more block of an input of the given size.
double NextPercentage(double percentage, uint64_t inputSize);

} // namespace kestrix
