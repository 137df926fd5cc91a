// Runs a whole command in-process and gives what it printed on the console.
#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "app/brindle.h"
#include "app/options.h"
#include "app/single_file.h"
#include "common/log.h"
#include "tests/test_support.h"

struct CommandResult {
  int status = 0;
  std::string console;
};

// Runs the command with its console text appended to console; gives its exit status.
// programFolder stands for the folder of the program's file, where a brindle.ini may lie.
inline int RunAppending(const std::vector<std::string>& arguments, std::string& console,
                        const std::string& programFolder = {}) {
  TextConsole shown(console);
  return RunBrindle(arguments, programFolder, shown);
}

inline CommandResult RunCommand(const std::vector<std::string>& arguments, const std::string& programFolder = {}) {
  CommandResult result;
  result.status = RunAppending(arguments, result.console, programFolder);
  return result;
}

// The platform single-file mode converts the file of this name for, dropped with these options.
inline Platform DroppedFilePlatform(const std::string& name, const std::vector<std::string>& options) {
  const std::vector<uint8_t> bytes = ReadBytes(Utf8Path(name));
  uint8_t magic[4] = {};
  std::copy_n(bytes.begin(), std::min<std::size_t>(sizeof magic, bytes.size()), magic);
  brindle::CollectingSink lines;
  Log log(lines);
  return PlatformForDroppedFile(name, magic, ScanArguments(options, log).options.platform);
}
