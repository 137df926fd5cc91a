/*
 * Hands console text on to the process's streams; the terminal test and flush concern standard
 * output alone.
 */
#include "app/console_writer.h"

#include <cstdio>

void StandardConsole::Write(StandardStream stream, std::string_view text) {
  WriteStandardStream(stream, text.data(), text.size());
}

bool StandardConsole::IsTerminal() const { return StandardOutputIsTerminal(); }

void StandardConsole::Flush() { std::fflush(stdout); }
