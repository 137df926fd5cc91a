#include "common/log.h"

#include <brindle/messages.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/fs.h"

namespace {

// The console writer is the process's own: standard output, or the tests' capture.
std::string* consoleSink = nullptr;

constexpr const char* kLogName = "log.txt";

// Messages are formatted into a 2000-byte buffer; longer ones are cut.
constexpr int kMessageBuffer = 2000;

// The length of a cut UTF-8 text without the character the cut went through.
int WholeCharacters(const char* text, int length) {
  int start = length;
  while (start > 0 && length - start < 3 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80) --start;
  if (start == 0) return length;
  const unsigned char lead = static_cast<unsigned char>(text[start - 1]);
  const int size = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return start - 1 + size > length ? start - 1 : length;
}

void WriteConsole(StandardStream stream, const char* text, std::size_t length) {
  if (consoleSink)
    consoleSink->append(text, length);
  else
    WriteStandardStream(stream, text, length);
}

void WriteConsole(StandardStream stream, const std::string& text) { WriteConsole(stream, text.data(), text.size()); }

// The characters of a UTF-8 text, as a terminal gives each a column.
std::size_t CharacterCount(const std::string& text) {
  std::size_t count = 0;
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

BRINDLE_PRINTF_FORMAT(2, 0) int FormatMessage(char (&buffer)[kMessageBuffer], const char* format, std::va_list args) {
  const int written = std::vsnprintf(buffer, sizeof buffer, format, args);
  if (written < 0) {
    buffer[0] = '\0';
    return 0;
  }
  if (written < kMessageBuffer) return written;
  const int cut = WholeCharacters(buffer, kMessageBuffer - 1);
  buffer[cut] = '\0';
  return cut;
}

}  // namespace

bool Log::Open() {
  Close();
  // Written under a temporary name and put in place when closed; a link or a FIFO of the name
  // is never opened.
  const PathKind kind = KindOfPath(kLogName);
  if (kind != PathKind::Missing && kind != PathKind::File) return false;
  stream_ = CreateTemporaryFor(kLogName);
  return stream_ != nullptr;
}

void Log::Close() {
  if (!stream_) return;
  const bool written = !std::ferror(stream_);
  const bool closed = std::fclose(stream_) == 0 && written;
  stream_ = nullptr;
  const std::string temporary = TemporaryNameFor(kLogName);
  if (!closed || !PutInPlace(temporary, kLogName)) {
    RemoveFile(temporary);
    const char* failure = "Couldn't write log.txt.\n";
    WriteConsole(StandardStream::Output, failure, std::strlen(failure));
  }
}

void Log::Write(Kind kind, const char* format, std::va_list args) {
  if (quiet_) return;
  char message[kMessageBuffer];
  const int length = FormatMessage(message, format, args);
  const std::lock_guard<std::mutex> lock(mutex_);
  const bool error = std::strncmp(message, "Error: ", 7) == 0;
  const bool warning = std::strncmp(message, "Warning: ", 9) == 0;
  if (error) ++errorLines_;
  if (warning) ++warningLines_;
  if (sink_) {
    const brindle::Severity severity = error     ? brindle::Severity::Error
                                       : warning ? brindle::Severity::Warning
                                                 : brindle::Severity::Info;
    const brindle::LineKind shown = kind == Kind::Result        ? brindle::LineKind::Result
                                    : kind == Kind::ConsoleOnly ? brindle::LineKind::ConsoleOnly
                                                                : brindle::LineKind::Message;
    sink_->Report(severity, shown, std::string_view(message, std::size_t(length)));
    return;
  }
  if (!quietConsole_ || error || warning || kind == Kind::Result) {
    if (!statusLine_.empty()) EraseStatusLine();
    WriteConsole(messageStream_, message, static_cast<std::size_t>(length));
    if (!statusLine_.empty()) RedrawStatusLine();
  }
  if (kind == Kind::ConsoleOnly || !stream_) return;
  // Only the first line is logged, ended by CR LF; a text without a line feed is logged as is.
  const char* lineFeed = static_cast<const char*>(std::memchr(message, '\n', static_cast<std::size_t>(length)));
  if (lineFeed) {
    std::fwrite(message, 1, static_cast<std::size_t>(lineFeed - message), stream_);
    std::fwrite("\r\n", 1, 2, stream_);
  } else {
    std::fwrite(message, 1, static_cast<std::size_t>(length), stream_);
  }
}

void Log::Printf(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  Write(Kind::Message, format, args);
  va_end(args);
}

void Log::ConsolePrintf(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  Write(Kind::ConsoleOnly, format, args);
  va_end(args);
}

void Log::ResultPrintf(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  Write(Kind::Result, format, args);
  va_end(args);
}

bool Log::ConsoleIsTerminal() const { return !sink_ && !consoleSink && StandardOutputIsTerminal(); }

void Log::WriteData(const std::string& text) {
  const std::lock_guard<std::mutex> lock(mutex_);
  WriteConsole(StandardStream::Output, text);
}

void Log::EraseStatusLine() {
  std::string blanks(statusColumns_ + 2, ' ');
  blanks.front() = blanks.back() = '\r';
  WriteConsole(StandardStream::Output, blanks);
}

void Log::RedrawStatusLine() {
  WriteConsole(StandardStream::Output, statusLine_);
  // A terminal shows a line without its end only when it is flushed.
  if (!consoleSink) std::fflush(stdout);
}

void Log::SetStatusLine(const std::string& text) {
  if (!statusLinesShown_ || quiet_) return;
  const std::lock_guard<std::mutex> lock(mutex_);
  if (text.empty()) {
    if (!statusLine_.empty()) EraseStatusLine();
    statusLine_.clear();
    statusColumns_ = 0;
  } else {
    // Drawn over the last one: blanks cover what the new text does not.
    const std::size_t columns = CharacterCount(text);
    statusLine_ = "\r" + text;
    WriteConsole(StandardStream::Output,
                 statusLine_ + std::string(statusColumns_ - std::min(columns, statusColumns_), ' '));
    statusColumns_ = std::max(columns, statusColumns_);
  }
  if (!consoleSink) std::fflush(stdout);
}

void CaptureConsole(std::string* sink) { consoleSink = sink; }
