// The lines of a call made for Python: they arrive on any thread, without the interpreter's
// lock, and become a brindle.Error or Python warnings once the call is back under it.
#pragma once
#include <brindle/messages.h>
#include <brindle/result.h>
#include <pybind11/pybind11.h>

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// The exception brindle.Error is made of; its text is the tool's error line.
class PythonError : public std::exception {
 public:
  explicit PythonError(std::string text) : text_(std::move(text)) {}
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  std::string text_;
};

// A line without its line end, as an exception or warning shows it.
std::string WithoutLineEnd(std::string_view text);

// Collects the warning and error lines of calls that may run side by side.
class PythonLines : public brindle::MessageSink {
 public:
  void Report(brindle::Severity severity, brindle::LineKind kind, std::string_view text) override;

  // With the interpreter's lock held: each warning collected so far becomes a Python warning,
  // and the error lines are dropped.
  void IssueWarnings();
  // With the interpreter's lock held: the warnings issued, then brindle.Error with the error
  // lines collected so far, if there are any.
  void RaiseOnErrors();

 private:
  std::vector<std::string> Take(std::vector<std::string>& lines);

  std::mutex lock_;
  std::vector<std::string> warnings_;
  std::vector<std::string> errors_;
};

// What the step gives, made without the interpreter's lock: other Python threads run meanwhile.
template <class Step>
auto Unlocked(Step step) {
  pybind11::gil_scoped_release unlocked;
  return step();
}

// The value of a call, or brindle.Error with its error line.
template <class T>
T ValueOrRaise(brindle::Result<T>&& result) {
  if (!result.Ok()) throw PythonError(WithoutLineEnd(result.Error()));
  return std::move(result.Value());
}

void RaiseOnFailure(const brindle::Status& status);
