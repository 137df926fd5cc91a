// The line that says how far a long step is ("extracting s401.arc: 4,512 of 10,000 files,
// 45 %"), for a log that shows status lines.
#pragma once
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>

#include "common/log.h"

class ProgressLine {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  // Draws "0 of total" at once when the log shows status lines; does nothing otherwise.
  ProgressLine(Log& log, const std::string& verb, const std::string& name, std::size_t total,
               Clock clock = std::chrono::steady_clock::now);
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;
  ~ProgressLine() { Finish(); }

  // One more file done. Any thread may call it; the line is redrawn at most every
  // kRedrawInterval, and not at all while another thread redraws it.
  void Advance();
  // Clears the line, for good.
  void Finish();

  static constexpr std::chrono::milliseconds kRedrawInterval{100};

 private:
  std::string Text(std::size_t done) const;

  Log& log_;
  const bool shown_;
  std::string label_;  // "extracting s401.arc"
  const std::size_t total_;
  const Clock clock_;
  std::atomic<std::size_t> done_{0};
  std::mutex drawing_;  // held while the line is drawn; guards the two below
  std::chrono::steady_clock::time_point lastDrawn_;
  bool finished_ = false;
};
