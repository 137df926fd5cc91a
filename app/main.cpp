/*
 * Sets up the allocator before the run, whose status it returns.
 */
#include "app/brindle.h"
#include "common/portability.h"

int main(int argc, char** argv) {
  SetUpAllocatorForWorkers();
  return RunBrindle(argc, argv);
}
