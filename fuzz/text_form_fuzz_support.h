// Shared set-up of the LOT and MOD fuzz targets: they write files, so each runs in a
// scratch folder of its own, with console text swallowed.
#pragma once
#include <filesystem>
#include <random>
#include <string>

#include "common/log.h"

// Call once per input; the first call moves into a fresh scratch folder holding an "f"
// subfolder and starts capturing console text, later calls only drop the captured text.
inline void EnterFuzzScratch(const char* targetName) {
  static std::string console;
  static const bool entered = [targetName] {
    namespace fs = std::filesystem;
    const fs::path folder =
        fs::temp_directory_path() / ("brindle-fuzz-" + std::string(targetName) + "-" + std::to_string(std::random_device{}()));
    fs::create_directories(folder / "f");
    fs::current_path(folder);
    CaptureConsole(&console);
    return true;
  }();
  (void)entered;
  console.clear();
}
