/*
 * Holds the console window open at the end of a run by reading standard input when the conditions
 * for it are met.
 */
#include "app/closing_pause.h"

#include <cstdio>

#include "common/portability.h"

bool WaitsForEnterAtTheEnd(bool ownsConsoleWindow, bool inputIsConsole, int errorAndWarningLines) {
  return ownsConsoleWindow && inputIsConsole && errorAndWarningLines > 0;
}

void WaitForEnterIfTheWindowWouldClose(Log& log) {
  if (!WaitsForEnterAtTheEnd(OwnsItsConsoleWindow(), StandardInputIsConsole(), log.ErrorLines() + log.WarningLines()))
    return;
  log.ConsolePrintf("Press Enter to close this window.\n");
  std::fflush(stdout);
  // End of input stops the loop as well.
  for (int c = std::getchar(); c != EOF && c != '\n';) c = std::getchar();
}
