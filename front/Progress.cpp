#include "front/Progress.h"

#include "front/Blocks.h"
#include "platform/Console.h"
#include "platform/Number.h"

namespace kestrix {

double NextPercentage(double percentage, uint64_t inputSize) {
  // An input emptied after its validation has no share to add: it is done.
  if (inputSize == 0)
    return 100.0;
  percentage =
      percentage + (static_cast<double>(kBlockSize) / static_cast<double>(inputSize)) * 100.0;
  return percentage > 100.0 ? 100.0 : percentage;
}

void ShowProgress(uint64_t inputSize, double &percentage) {
  percentage = NextPercentage(percentage, inputSize);
  // Short enough for the string's own storage: no allocation per block.
  sys::ConsoleRewriteLine(sys::FormatWholeNumber(percentage) + "% done!");
}

} // namespace kestrix
