// Messages: the console, and "log.txt" in the working folder.
#pragma once
#include <string>

#include "common/portability.h"

// Creates "log.txt" (truncating an old one); false when it cannot be created.
bool OpenLog();
void CloseLog();

// printf-style; the whole text goes to the console, its first line to the log.
void LogPrintf(const char* format, ...) BRINDLE_PRINTF_FORMAT(1, 2);

// How many messages beginning "Error: " were printed since the last reset: every error,
// whoever prints it, counts towards the run's exit status and closing summary.
int ErrorLinesPrinted();
void ResetErrorCount();
bool LogIsOpen();

// Console-only text (usage, help, some progress lines).
void ConsolePrintf(const char* format, ...) BRINDLE_PRINTF_FORMAT(1, 2);

// While set, console text is appended here instead of going to standard output.
void CaptureConsole(std::string* sink);
