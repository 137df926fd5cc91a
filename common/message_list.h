// Messages made away from the calling thread, printed later in the order one thread
// would have printed them.
#pragma once
#include <string>
#include <vector>

#include "common/portability.h"

class MessageList {
 public:
  // printf-style, like LogPrintf.
  void Add(const char* format, ...) BRINDLE_PRINTF_FORMAT(2, 3);
  // Prints every message through LogPrintf, in the order they were added, and forgets them.
  void Print();

 private:
  std::vector<std::string> texts_;
};
