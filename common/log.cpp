#include "common/log.h"

#include <cstdio>
#include <cstring>

namespace {

using brindle::LineKind;
using brindle::Severity;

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

// The prefix of the severity, then the formatted text, cut to the buffer.
BRINDLE_PRINTF_FORMAT(3, 0)
int FormatMessage(char (&buffer)[kMessageBuffer], Severity severity, const char* format, std::va_list args) {
  const char* prefix = SeverityPrefix(severity);
  const int prefixLength = static_cast<int>(std::strlen(prefix));
  std::memcpy(buffer, prefix, static_cast<std::size_t>(prefixLength));
  const int written =
      std::vsnprintf(buffer + prefixLength, sizeof buffer - static_cast<std::size_t>(prefixLength), format, args);
  if (written < 0) {
    buffer[0] = '\0';
    return 0;
  }
  if (prefixLength + written < kMessageBuffer) return prefixLength + written;
  const int cut = WholeCharacters(buffer, kMessageBuffer - 1);
  buffer[cut] = '\0';
  return cut;
}

}  // namespace

const char* SeverityPrefix(Severity severity) {
  switch (severity) {
    case Severity::Error:
      return "Error: ";
    case Severity::Warning:
      return "Warning: ";
    case Severity::Info:
      break;
  }
  return "";
}

void Log::Count(Severity severity) {
  if (severity == Severity::Error) ++errorLines_;
  if (severity == Severity::Warning) ++warningLines_;
}

void Log::Write(Severity severity, LineKind kind, const char* format, std::va_list args) {
  if (!sink_) return;
  char message[kMessageBuffer];
  const int length = FormatMessage(message, severity, format, args);
  Count(severity);
  sink_->Report(severity, kind, std::string_view(message, static_cast<std::size_t>(length)));
}

void Log::Report(Severity severity, LineKind kind, std::string_view text) {
  if (!sink_) return;
  if (text.size() < static_cast<std::size_t>(kMessageBuffer)) {
    Count(severity);
    sink_->Report(severity, kind, text);
    return;
  }
  const int cut = WholeCharacters(text.data(), kMessageBuffer - 1);
  Count(severity);
  sink_->Report(severity, kind, text.substr(0, static_cast<std::size_t>(cut)));
}

void Log::Printf(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  Write(Severity::Info, LineKind::Message, format, args);
  va_end(args);
}

void Log::Warning(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  Write(Severity::Warning, LineKind::Message, format, args);
  va_end(args);
}

void Log::Error(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  Write(Severity::Error, LineKind::Message, format, args);
  va_end(args);
}

void Log::ConsolePrintf(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  Write(Severity::Info, LineKind::ConsoleOnly, format, args);
  va_end(args);
}

void Log::ResultPrintf(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  Write(Severity::Info, LineKind::Result, format, args);
  va_end(args);
}

void Log::SetStatusLine(const std::string& text) {
  if (sink_ && console_) console_->SetStatusLine(text);
}

void Log::WriteData(const std::string& text) {
  if (sink_ && console_) console_->WriteData(text);
}
