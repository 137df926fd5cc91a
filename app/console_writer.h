// Where the command line shows its text: the process's own streams, or a test's text.
#pragma once
#include <string>
#include <string_view>

#include "common/portability.h"

class ConsoleWriter {
 public:
  virtual ~ConsoleWriter() = default;
  virtual void Write(StandardStream stream, std::string_view text) = 0;
  // Whether standard output is a terminal, where a line can be redrawn in place.
  virtual bool IsTerminal() const = 0;
  // Shows what was written, a line without its end too.
  virtual void Flush() = 0;
};

// Standard output and standard error.
class StandardConsole final : public ConsoleWriter {
 public:
  void Write(StandardStream stream, std::string_view text) override;
  bool IsTerminal() const override;
  void Flush() override;
};

// Appends the text of both streams to a text of the caller's instead of showing it: for a
// run whose text is wanted as a value (tests, benchmarks).
class TextConsole final : public ConsoleWriter {
 public:
  explicit TextConsole(std::string& text) : text_(text) {}
  void Write(StandardStream, std::string_view text) override { text_ += text; }
  bool IsTerminal() const override { return false; }
  void Flush() override {}

 private:
  std::string& text_;
};
