// The settings echo and the usage texts.
#pragma once
#include "common/log.h"

// Prints the resolved settings; only its first call in a run does anything.
void EchoSettings(Log& log);
void ResetEchoSettings();
void PrintShortUsage(Log& log);
void PrintFullHelp(Log& log);
