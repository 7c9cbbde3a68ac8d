#include "platform/File.h"

#include "platform/RunError.h"

namespace sys {

File OpenExisting(const std::string &name, uint32_t recordSize, Access access, SourcePlace where) {
  File file;
  if (int number = TryOpenExisting(name, recordSize, access, file); number != 0)
    RunError(number, where);
  return file;
}

} // namespace sys
