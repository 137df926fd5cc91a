// Shared set-up of the fuzz targets that write files: each runs in a fresh scratch folder
// of its own (removed at exit), its lines kept as text so the fuzzer's output stays readable.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

#include "brindle/messages.h"

// The console text of the current input.
inline std::string& FuzzConsole() {
  static std::string text;
  return text;
}

// Appends the lines reported to it to the console text of the current input.
class FuzzConsoleSink final : public brindle::MessageSink {
 public:
  void Report(brindle::Severity, brindle::LineKind, std::string_view text) override { FuzzConsole() += text; }
};

inline std::filesystem::path& FuzzScratchRoot() {
  static std::filesystem::path root;
  return root;
}

// The first call moves into a fresh scratch folder holding an "f" subfolder; every call
// clears the console text. Gives the scratch folder.
inline const std::filesystem::path& EnterFuzzScratch(const char* targetName) {
  namespace fs = std::filesystem;
  static const bool entered = [targetName] {
    FuzzScratchRoot() = fs::temp_directory_path() /
                        ("brindle-fuzz-" + std::string(targetName) + "-" + std::to_string(std::random_device{}()));
    fs::create_directories(FuzzScratchRoot() / "f");
    fs::current_path(FuzzScratchRoot());
    std::atexit([] {
      std::error_code ignored;
      fs::current_path(fs::temp_directory_path(), ignored);
      fs::remove_all(FuzzScratchRoot(), ignored);
    });
    return true;
  }();
  (void)entered;
  FuzzConsole().clear();
  return FuzzScratchRoot();
}

// The first corpus folder on a fuzzer's command line, made absolute (the targets change
// folder); empty when none is given.
inline std::filesystem::path FirstCorpusFolder(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (argv[i][0] != '-') return std::filesystem::absolute(argv[i]);
  return {};
}

// True when the folder exists and is empty, so the target may seed it.
inline bool NeedsSeeds(const std::filesystem::path& corpus) {
  std::error_code error;
  return !corpus.empty() && std::filesystem::is_directory(corpus) && std::filesystem::is_empty(corpus, error);
}
