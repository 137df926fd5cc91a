// Runs a whole command in-process and gives what it printed on the console.
#pragma once
#include <string>
#include <vector>

#include "app/brindle.h"
#include "common/log.h"
#include "tests/test_support.h"

struct CommandResult {
  int status = 0;
  std::string console;
};

inline CommandResult RunCommand(const std::vector<std::string>& arguments) {
  CommandResult result;
  {
    ScopedConsoleCapture capture(&result.console);
    result.status = RunBrindle(arguments);
  }
  return result;
}
