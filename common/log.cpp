#include "common/log.h"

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

void WriteConsole(const char* text, std::size_t length) {
  if (consoleSink)
    consoleSink->append(text, length);
  else
    WriteStandardOutput(text, length);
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
    WriteConsole(failure, std::strlen(failure));
  }
}

void Log::Write(bool toLog, const char* format, std::va_list args) {
  if (quiet_) return;
  char message[kMessageBuffer];
  const int length = FormatMessage(message, format, args);
  WriteConsole(message, static_cast<std::size_t>(length));
  if (std::strncmp(message, "Error: ", 7) == 0) ++errorLines_;
  if (std::strncmp(message, "Warning: ", 9) == 0) ++warningLines_;
  if (!toLog || !stream_) return;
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
  Write(true, format, args);
  va_end(args);
}

void Log::ConsolePrintf(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  Write(false, format, args);
  va_end(args);
}

void CaptureConsole(std::string* sink) { consoleSink = sink; }
