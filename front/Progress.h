#pragma once

#include "platform/File.h"

// Redraws "NN% done!" in place: adds one block's share of the input's size to
// the percentage, which never passes 100.
void ShowProgress(const sys::File &input, double &percentage);

// The next percentage after one more block of an input of the given size.
double NextPercentage(double percentage, uint64_t inputSize);
