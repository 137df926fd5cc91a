/*
 * Turns a requested thread count into a usable one, between 1 and kMostWorkers.
 */
#include "common/ordered_work.h"

#include <algorithm>

int WorkerCount(int asked) {
  if (asked > 0) return std::min(asked, kMostWorkers);
  const unsigned cores = std::thread::hardware_concurrency();
  return cores > 0 ? std::min(static_cast<int>(cores), kMostWorkers) : 1;
}
