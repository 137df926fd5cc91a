// Messages: the console, and a run's "log.txt" in the working folder.
#pragma once
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "common/portability.h"

namespace brindle {
class MessageSink;
}

// One run's log: the file its messages go to and the count of its error lines. Every
// message goes to the console as well; a log that is not open writes the console only.
class Log {
 public:
  Log() = default;
  // A log that shows nothing and counts nothing: for reading what a step only looks at.
  enum class Quiet { Yes };
  explicit Log(Quiet) : quiet_(true) {}
  // A log whose lines all go to a caller's sink, not to the console or a file.
  explicit Log(brindle::MessageSink& sink) : sink_(&sink) {}
  Log(const Log&) = delete;
  Log& operator=(const Log&) = delete;
  ~Log() { Close(); }

  // Starts "log.txt", which replaces an old one when closed; false when it cannot be created.
  bool Open();
  // Puts the log in place, saying so on the console when that fails.
  void Close();
  bool IsOpen() const { return stream_ != nullptr; }

  // printf-style; the whole text goes to the console, its first line to the log.
  void Printf(const char* format, ...) BRINDLE_PRINTF_FORMAT(2, 3);
  // Console-only text (usage, help, some progress lines).
  void ConsolePrintf(const char* format, ...) BRINDLE_PRINTF_FORMAT(2, 3);
  // Like Printf, for what a run comes to (its closing lines, a listing), which a quiet
  // console shows too.
  void ResultPrintf(const char* format, ...) BRINDLE_PRINTF_FORMAT(2, 3);

  // A quiet console ("-q") shows only warnings, errors and results; the log gets every line.
  void SetQuietConsole(bool quiet) { quietConsole_ = quiet; }
  // Where the messages are shown: standard error when standard output carries data.
  void SetMessageStream(StandardStream stream) { messageStream_ = stream; }
  // Text for scripts, to standard output alone: never the log, whatever the console shows.
  void WriteData(const std::string& text);

  // Whether the console is a terminal: standard output is one and nothing captures it.
  bool ConsoleIsTerminal() const;
  // Whether a status line is drawn (a quiet console on a terminal): set by the run.
  void SetStatusLinesShown(bool shown) { statusLinesShown_ = shown; }
  bool StatusLinesShown() const { return statusLinesShown_; }
  // Draws the one status line in place of the last, below the messages, which clear it and
  // draw it again after them; an empty text clears it. Never logged. Any thread may call it.
  void SetStatusLine(const std::string& text);

  // How many messages beginning "Error: " were printed through this log: every error,
  // whoever prints it, counts towards the run's exit status and closing summary.
  int ErrorLines() const { return errorLines_; }
  // Likewise for messages beginning "Warning: ".
  int WarningLines() const { return warningLines_; }

 private:
  enum class Kind { Message, ConsoleOnly, Result };
  void Write(Kind kind, const char* format, std::va_list args) BRINDLE_PRINTF_FORMAT(3, 0);
  // Blanks over the status line, the cursor back at its start; under the lock.
  void EraseStatusLine();
  void RedrawStatusLine();

  std::FILE* stream_ = nullptr;
  int errorLines_ = 0;
  int warningLines_ = 0;
  bool quiet_ = false;
  brindle::MessageSink* sink_ = nullptr;
  bool quietConsole_ = false;
  StandardStream messageStream_ = StandardStream::Output;
  bool statusLinesShown_ = false;
  std::string statusLine_;         // as drawn
  std::size_t statusColumns_ = 0;  // its characters
  // Console writes, the counts and the status line, for a status line drawn from a worker.
  std::mutex mutex_;
};

// While set, console text (of either stream) is appended here instead of being shown.
void CaptureConsole(std::string* sink);
