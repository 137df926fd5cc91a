// What a run has to say, handed to whoever runs it: the command line prints it and keeps
// log.txt, a script or a test collects it.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace brindle {

enum class Severity { Info, Warning, Error };

// How a line is shown: a message goes to the console and the log, a progress detail to the
// console only, a result (closing lines, a listing) even to a quiet console.
enum class LineKind { Message, ConsoleOnly, Result };

// Receives a run's lines in the order one thread would print them. The text is the line as
// the tool words it, its "Error: " or "Warning: " included and its line end too.
class MessageSink {
 public:
  virtual ~MessageSink() = default;
  virtual void Report(Severity severity, LineKind kind, std::string_view text) = 0;
};

// Keeps every line with its severity: for scripts and tests.
class CollectingSink : public MessageSink {
 public:
  struct Line {
    Severity severity;
    LineKind kind;
    std::string text;
  };
  void Report(Severity severity, LineKind kind, std::string_view text) override {
    lines_.push_back({severity, kind, std::string(text)});
  }
  const std::vector<Line>& Lines() const { return lines_; }
  int Count(Severity severity) const {
    int count = 0;
    for (const Line& line : lines_) count += line.severity == severity;
    return count;
  }
  // Every line's text, one after another, as a console would show them.
  std::string Text() const {
    std::string text;
    for (const Line& line : lines_) text += line.text;
    return text;
  }

 private:
  std::vector<Line> lines_;
};

}  // namespace brindle
