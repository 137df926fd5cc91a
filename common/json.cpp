/*
 * Escapes a byte string for JSON, one UTF-8 character at a time.
 */
#include "common/json.h"

#include "common/text.h"

std::string JsonString(std::string_view bytes) {
  std::string json = "\"";
  for (std::size_t at = 0; at < bytes.size();) {
    uint32_t c = 0;
    const std::size_t length = Utf8CharacterAt(bytes, at, c);
    if (length == 0) {
      json += FormatText("\\udc%02x", static_cast<unsigned char>(bytes[at]));
      ++at;
      continue;
    }
    if (c == '"' || c == '\\') {
      json += '\\';
      json += char(c);
    } else if (c < 0x20) {
      json += FormatText("\\u%04x", unsigned(c));
    } else {
      json.append(bytes, at, length);
    }
    at += length;
  }
  return json + "\"";
}
