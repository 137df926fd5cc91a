// Keeping a console window open on what went wrong.
#pragma once
#include "common/log.h"

// Whether the run ends by waiting for Enter: its console window closes with it (it was
// started by a drop or a double click, not from a console or a script), it printed errors
// or warnings that would go with the window, and someone can press Enter there (standard
// input is that console).
bool WaitsForEnterAtTheEnd(bool ownsConsoleWindow, bool inputIsConsole, int errorAndWarningLines);

// Asks the system, and when the run should wait says "Press Enter to close this window."
// and reads standard input to the end of a line.
void WaitForEnterIfTheWindowWouldClose(Log& log);
