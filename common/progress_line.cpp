#include "common/progress_line.h"

#include <utility>

#include "common/text.h"

namespace {

// Long names are cut from the front, so that the line fits in the 79 columns a terminal of 80
// shows without wrapping: "extracting ", the name, ": 50,000 of 50,000 files, 100 %".
constexpr std::size_t kMostNameCharacters = 79 - 11 - 31;

std::string NameThatFits(const std::string& name) {
  std::size_t characters = 0;
  for (const char c : name) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  if (characters <= kMostNameCharacters) return name;
  // Kept: the last characters, starting at a character's first byte.
  std::size_t start = name.size();
  for (std::size_t kept = 0; kept < kMostNameCharacters - 3;) {
    --start;
    kept += (static_cast<unsigned char>(name[start]) & 0xC0) != 0x80;
  }
  return "..." + name.substr(start);
}

}  // namespace

ProgressLine::ProgressLine(Log& log, const std::string& verb, const std::string& name, std::size_t total, Clock clock)
    : log_(log), shown_(log.StatusLinesShown()), total_(total), clock_(std::move(clock)) {
  if (!shown_) return;
  label_ = verb + " " + NameThatFits(name);
  lastDrawn_ = clock_();
  log_.SetStatusLine(Text(0));
}

std::string ProgressLine::Text(std::size_t done) const {
  const std::size_t percent = total_ ? done * 100 / total_ : 100;
  return label_ + ": " + GroupedDigits(done) + " of " + GroupedDigits(total_) + " files, " + std::to_string(percent) +
         " %";
}

void ProgressLine::Advance() {
  if (!shown_) return;
  ++done_;
  const std::unique_lock<std::mutex> lock(drawing_, std::try_to_lock);
  if (!lock.owns_lock() || finished_) return;
  const auto now = clock_();
  if (now - lastDrawn_ < kRedrawInterval) return;
  lastDrawn_ = now;
  // The count as it is now: other threads may have gone on since this one's.
  log_.SetStatusLine(Text(done_.load()));
}

void ProgressLine::Finish() {
  if (!shown_) return;
  const std::lock_guard<std::mutex> lock(drawing_);
  if (finished_) return;
  finished_ = true;
  log_.SetStatusLine("");
}
