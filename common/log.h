// Messages: what a run says, each with its severity, handed to the sink of whoever runs it.
#pragma once
#include <cstdarg>
#include <string>
#include <string_view>

#include "brindle/messages.h"
#include "common/portability.h"

// "Error: ", "Warning: ", or nothing for information: what begins the line of the severity.
const char* SeverityPrefix(brindle::Severity severity);

// Beside its lines, a run may draw a status line and give data for scripts: the command
// line's console does both; the sink of a script or a test has neither.
class StatusAndData {
 public:
  virtual ~StatusAndData() = default;
  virtual bool StatusLinesShown() const = 0;
  // Draws the one status line in place of the last, below the messages; an empty text clears
  // it. Never logged. Any thread may call it.
  virtual void SetStatusLine(const std::string& text) = 0;
  // Text for scripts, to standard output alone: never the log, whatever the console shows.
  virtual void WriteData(const std::string& text) = 0;
};

// One run's messages, formatted printf-style and reported to the run's sink with their
// severity and kind; the counts of errors and warnings are kept from the severities. It is a
// sink itself, for a step that reports worded lines.
class Log : public brindle::MessageSink {
 public:
  explicit Log(brindle::MessageSink& sink, StatusAndData* console = nullptr) : sink_(&sink), console_(console) {}
  // A log that shows nothing and counts nothing: for reading what a step only looks at.
  enum class Quiet { Yes };
  explicit Log(Quiet) {}
  Log(const Log&) = delete;
  Log& operator=(const Log&) = delete;

  // The text as given (its first line goes to a log file, the whole to the console).
  void Printf(const char* format, ...) BRINDLE_PRINTF_FORMAT(2, 3);
  // The text after "Warning: ", or "Error: ".
  void Warning(const char* format, ...) BRINDLE_PRINTF_FORMAT(2, 3);
  void Error(const char* format, ...) BRINDLE_PRINTF_FORMAT(2, 3);
  // Console-only text (usage, help, some progress lines).
  void ConsolePrintf(const char* format, ...) BRINDLE_PRINTF_FORMAT(2, 3);
  // Like Printf, for what a run comes to (its closing lines, a listing), which a quiet
  // console shows too.
  void ResultPrintf(const char* format, ...) BRINDLE_PRINTF_FORMAT(2, 3);
  // A line worded already (its "Error: " or "Warning: " in it), cut as a printf-style one is.
  void Report(brindle::Severity severity, brindle::LineKind kind, std::string_view text) override;

  bool StatusLinesShown() const { return console_ && console_->StatusLinesShown(); }
  void SetStatusLine(const std::string& text);
  void WriteData(const std::string& text);

  // How many errors were reported through this log: every error, whoever reports it, counts
  // towards the run's exit status and closing summary.
  int ErrorLines() const { return errorLines_; }
  int WarningLines() const { return warningLines_; }

 private:
  void Write(brindle::Severity severity, brindle::LineKind kind, const char* format, std::va_list args)
      BRINDLE_PRINTF_FORMAT(4, 0);
  void Count(brindle::Severity severity);

  brindle::MessageSink* sink_ = nullptr;  // none for a quiet log
  StatusAndData* console_ = nullptr;
  int errorLines_ = 0;
  int warningLines_ = 0;
};
