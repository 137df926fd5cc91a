#include "app/console_sink.h"

#include <algorithm>
#include <cstring>

#include "common/fs.h"

namespace {

constexpr const char* kLogName = "log.txt";

// The characters of a UTF-8 text, as a terminal gives each a column.
std::size_t CharacterCount(const std::string& text) {
  std::size_t count = 0;
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

}  // namespace

bool ConsoleSink::Open() {
  Close();
  // Written under a temporary name and put in place when closed; a link or a FIFO of the name
  // is never opened.
  const PathKind kind = KindOfPath(kLogName);
  if (kind != PathKind::Missing && kind != PathKind::File) return false;
  stream_ = CreateTemporaryFor(kLogName);
  return stream_ != nullptr;
}

void ConsoleSink::Close() {
  if (!stream_) return;
  const bool written = !std::ferror(stream_);
  const bool closed = std::fclose(stream_) == 0 && written;
  stream_ = nullptr;
  const std::string temporary = TemporaryNameFor(kLogName);
  if (!closed || !PutInPlace(temporary, kLogName)) {
    RemoveFile(temporary);
    console_.Write(StandardStream::Output, "Couldn't write log.txt.\n");
  }
}

void ConsoleSink::Report(brindle::Severity severity, brindle::LineKind kind, std::string_view text) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (!quietConsole_ || severity != brindle::Severity::Info || kind == brindle::LineKind::Result) {
    if (!statusLine_.empty()) EraseStatusLine();
    console_.Write(messageStream_, text);
    if (!statusLine_.empty()) RedrawStatusLine();
  }
  if (kind == brindle::LineKind::ConsoleOnly || !stream_) return;
  // Only the first line is logged, ended by CR LF; a text without a line feed is logged as is.
  const std::size_t lineFeed = text.find('\n');
  std::fwrite(text.data(), 1, std::min(lineFeed, text.size()), stream_);
  if (lineFeed != std::string_view::npos) std::fwrite("\r\n", 1, 2, stream_);
}

void ConsoleSink::WriteData(const std::string& text) {
  const std::lock_guard<std::mutex> lock(mutex_);
  console_.Write(StandardStream::Output, text);
}

void ConsoleSink::EraseStatusLine() {
  std::string blanks(statusColumns_ + 2, ' ');
  blanks.front() = blanks.back() = '\r';
  console_.Write(StandardStream::Output, blanks);
}

void ConsoleSink::RedrawStatusLine() {
  console_.Write(StandardStream::Output, statusLine_);
  // A terminal shows a line without its end only when it is flushed.
  console_.Flush();
}

void ConsoleSink::SetStatusLine(const std::string& text) {
  if (!statusLinesShown_) return;
  const std::lock_guard<std::mutex> lock(mutex_);
  if (text.empty()) {
    if (!statusLine_.empty()) EraseStatusLine();
    statusLine_.clear();
    statusColumns_ = 0;
  } else {
    // Drawn over the last one: blanks cover what the new text does not.
    const std::size_t columns = CharacterCount(text);
    statusLine_ = "\r" + text;
    console_.Write(StandardStream::Output,
                   statusLine_ + std::string(statusColumns_ - std::min(columns, statusColumns_), ' '));
    statusColumns_ = std::max(columns, statusColumns_);
  }
  console_.Flush();
}
