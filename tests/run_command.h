// Runs a whole command in-process and gives what it printed on the console.
#pragma once
#include <string>
#include <vector>

#include "app/brindle.h"
#include "common/log.h"

struct CommandResult {
  int status = 0;
  std::string console;
};

inline CommandResult RunCommand(const std::vector<std::string>& arguments) {
  CommandResult result;
  CaptureConsole(&result.console);
  result.status = RunBrindle(arguments);
  CaptureConsole(nullptr);
  return result;
}
