#include "common/ordered_work.h"

#include <algorithm>

namespace {

// Each worker keeps an archive stream and codec state, so a count far beyond any machine's
// cores would only spend memory and file handles.
constexpr int kMostWorkers = 64;

}  // namespace

int WorkerCount(int asked) {
  if (asked > 0) return std::min(asked, kMostWorkers);
  const unsigned cores = std::thread::hardware_concurrency();
  return cores > 0 ? std::min(static_cast<int>(cores), kMostWorkers) : 1;
}
