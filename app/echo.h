// The settings echo and the usage texts.
#pragma once
#include "common/log.h"
#include "common/settings.h"

// Prints the settings an action runs with and gives them resolved: the platform defaulted
// for an archive action, stage renaming turned off where it can't be done.
RunOptions EchoSettings(const RunOptions& options, Log& log);
void PrintShortUsage(Log& log);
void PrintFullHelp(Log& log);
// "brindle 1.2.0": the program's name and the version it was built as.
void PrintVersion(Log& log);
