// The sink a library call prints through: it passes each line on to the caller's sink (if
// any) and keeps the error lines, which the call's result carries.
#pragma once
#include <brindle/messages.h>

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class ForwardingSink : public brindle::MessageSink {
 public:
  // One lock may keep the lines of several calls apart at the caller's sink.
  explicit ForwardingSink(brindle::MessageSink* next, std::mutex* lock = nullptr) : next_(next), lock_(lock) {}

  void Report(brindle::Severity severity, brindle::LineKind kind, std::string_view text) override {
    if (severity == brindle::Severity::Error) errors_.emplace_back(text);
    if (!next_) return;
    if (!lock_) return next_->Report(severity, kind, text);
    const std::lock_guard<std::mutex> guard(*lock_);
    next_->Report(severity, kind, text);
  }

  const std::vector<std::string>& Errors() const { return errors_; }
  // The first error line, or fallback when there was none.
  std::string FirstError(std::string fallback) const { return errors_.empty() ? fallback : errors_.front(); }

 private:
  brindle::MessageSink* next_;
  std::mutex* lock_;
  std::vector<std::string> errors_;
};
