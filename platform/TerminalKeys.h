// Keys from a terminal that sends bytes: control characters for the editing
// keys, and escape sequences for function and arrow keys.
#pragma once

#include "platform/LineEditor.h"

namespace sys {

struct TerminalBytes {
  bool (*read)(unsigned char &byte); // false at the end of input
  bool (*follows)();                 // whether another byte arrives within a short while
  int pending = -1;                  // a byte read ahead that starts the next key
};

// The next key. A lone Esc is told from the start of a sequence by whether
// another byte follows at once.
Key NextTerminalKey(TerminalBytes &bytes);

} // namespace sys
