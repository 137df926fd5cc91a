// The command line's sink: every line to the console it is given and to the run's
// "log.txt" in the working folder.
#pragma once
#include <cstdio>
#include <mutex>
#include <string>

#include "app/console_writer.h"
#include "brindle/messages.h"
#include "common/log.h"

// A log file that is not open leaves the console alone showing the lines.
class ConsoleSink final : public brindle::MessageSink, public StatusAndData {
 public:
  explicit ConsoleSink(ConsoleWriter& console) : console_(console) {}
  ConsoleSink(const ConsoleSink&) = delete;
  ConsoleSink& operator=(const ConsoleSink&) = delete;
  ~ConsoleSink() override { Close(); }

  // Starts "log.txt", which replaces an old one when closed; false when it cannot be created.
  bool Open();
  // Puts the log in place, saying so on the console when that fails.
  void Close();
  bool IsOpen() const { return stream_ != nullptr; }

  // The whole text goes to the console, its first line to the log (a console-only line to
  // the console alone).
  void Report(brindle::Severity severity, brindle::LineKind kind, std::string_view text) override;

  // A quiet console ("-q") shows only warnings, errors and results; the log gets every line.
  void SetQuietConsole(bool quiet) { quietConsole_ = quiet; }
  // Where the messages are shown: standard error when standard output carries data.
  void SetMessageStream(StandardStream stream) { messageStream_ = stream; }
  bool ConsoleIsTerminal() const { return console_.IsTerminal(); }
  // Whether a status line is drawn (a quiet console on a terminal): set by the run.
  void SetStatusLinesShown(bool shown) { statusLinesShown_ = shown; }

  bool StatusLinesShown() const override { return statusLinesShown_; }
  void SetStatusLine(const std::string& text) override;
  void WriteData(const std::string& text) override;

 private:
  // Blanks over the status line, the cursor back at its start; under the lock.
  void EraseStatusLine();
  void RedrawStatusLine();

  ConsoleWriter& console_;
  std::FILE* stream_ = nullptr;
  bool quietConsole_ = false;
  StandardStream messageStream_ = StandardStream::Output;
  bool statusLinesShown_ = false;
  std::string statusLine_;         // as drawn
  std::size_t statusColumns_ = 0;  // its characters
  // Console writes and the status line, for a status line drawn from a worker.
  std::mutex mutex_;
};
