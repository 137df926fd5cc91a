// Messages: the console, and a run's "log.txt" in the working folder.
#pragma once
#include <cstdarg>
#include <cstdio>
#include <string>

#include "common/portability.h"

// One run's log: the file its messages go to and the count of its error lines. Every
// message goes to the console as well; a log that is not open writes the console only.
class Log {
 public:
  Log() = default;
  // A log that shows nothing and counts nothing: for reading what a step only looks at.
  enum class Quiet { Yes };
  explicit Log(Quiet) : quiet_(true) {}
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

  // How many messages beginning "Error: " were printed through this log: every error,
  // whoever prints it, counts towards the run's exit status and closing summary.
  int ErrorLines() const { return errorLines_; }
  // Likewise for messages beginning "Warning: ".
  int WarningLines() const { return warningLines_; }

 private:
  void Write(bool toLog, const char* format, std::va_list args) BRINDLE_PRINTF_FORMAT(3, 0);

  std::FILE* stream_ = nullptr;
  int errorLines_ = 0;
  int warningLines_ = 0;
  bool quiet_ = false;
};

// While set, console text is appended here instead of going to standard output.
void CaptureConsole(std::string* sink);
