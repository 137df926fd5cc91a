/*
 * Carries byte strings through XML attribute values and back. AppendXmlEscaped escapes without
 * validating, so a caller has to ask IsXmlText first; what that refuses can go out as hexadecimal
 * digits or, for labels, through ReplaceNonXmlText. Both of those walk the text with NextCodePoint
 * and apply the same two character tests, so they agree on what is refused. DecodeXmlValue
 * reverses the escaping and gives up at the first reference it can't resolve.
 */
#include "convert/xml_text.h"

#include <cstdint>

namespace {

struct Entity {
  std::string_view text;
  char character;
};

// Each text includes its semicolon, so a prefix match in DecodeXmlValue is a match of the whole
// reference.
constexpr Entity kEntities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};

// XML 1.0 allows 0x7F to 0x9F, so IsXmlCharacter accepts them. This test makes writing stricter
// than reading: "&#x80;" decodes, but IsXmlText refuses the character.
bool IsControl(uint32_t code) {
  if (code == '\t' || code == '\n' || code == '\r') return false;
  return code < 0x20 || (code >= 0x7F && code <= 0x9F);
}

// A character XML 1.0 documents may hold.
bool IsXmlCharacter(uint32_t code) {
  if (code == '\t' || code == '\n' || code == '\r') return true;
  return (code >= 0x20 && code <= 0xD7FF) || (code >= 0xE000 && code <= 0xFFFD) ||
         (code >= 0x10000 && code <= 0x10FFFF);
}

// The code point of the UTF-8 sequence at text[at], advancing at past it; false for a
// sequence that is cut, overlong, a surrogate or beyond U+10FFFF.
bool NextCodePoint(std::string_view text, std::size_t& at, uint32_t& code) {
  // Where char is signed, a byte above 0x7F would be negative and pass for ASCII below.
  const auto byte = [&](std::size_t i) { return uint8_t(text[i]); };
  const uint8_t lead = byte(at);
  int length = 0;
  uint32_t minimum = 0;
  if (lead < 0x80) {
    code = lead;
    ++at;
    return true;
  }
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    code = lead & 0x1F;
    // The smallest code point that needs this length; C0 80 decodes to 0, below 0x80, and is
    // refused as overlong.
    minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    code = lead & 0x0F;
    minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    code = lead & 0x07;
    minimum = 0x10000;
  } else {
    return false;
  }
  if (text.size() - at < std::size_t(length)) return false;
  for (int i = 1; i < length; ++i) {
    if ((byte(at + std::size_t(i)) & 0xC0) != 0x80) return false;
    code = code << 6 | (byte(at + std::size_t(i)) & 0x3F);
  }
  // A sequence refused by the range test below has already moved at, while the earlier failures
  // leave it in place.
  at += std::size_t(length);
  return code >= minimum && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
}

void AppendUtf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += char(code);
  } else if (code < 0x800) {
    out += char(0xC0 | code >> 6);
    out += char(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += char(0xE0 | code >> 12);
    out += char(0x80 | (code >> 6 & 0x3F));
    out += char(0x80 | (code & 0x3F));
  } else {
    out += char(0xF0 | code >> 18);
    out += char(0x80 | (code >> 12 & 0x3F));
    out += char(0x80 | (code >> 6 & 0x3F));
    out += char(0x80 | (code & 0x3F));
  }
}

// "&#65;" or "&#x41;" at the start of text: its code point, or false when it is not one.
bool ReadCharacterReference(std::string_view text, uint32_t& code) {
  // Only a lower-case x selects hexadecimal; "&#X41;" is taken as decimal and fails at the X.
  const bool hex = text.starts_with("&#x");
  std::size_t at = hex ? 3 : 2;
  const unsigned base = hex ? 16 : 10;
  code = 0;
  const std::size_t first = at;
  for (; at < text.size() && text[at] != ';'; ++at) {
    const char c = text[at];
    unsigned digit = 99;
    if (c >= '0' && c <= '9') digit = unsigned(c - '0');
    if (hex && c >= 'a' && c <= 'f') digit = unsigned(c - 'a' + 10);
    if (hex && c >= 'A' && c <= 'F') digit = unsigned(c - 'A' + 10);
    // Testing code before it is multiplied keeps it far below 32-bit overflow, so a long run of
    // digits can't wrap round to a valid character.
    if (digit >= base || code > 0x10FFFF) return false;
    code = code * base + digit;
  }
  // Refuses "&#65" for its missing semicolon and "&#;" for having no digits.
  return at < text.size() && at > first && IsXmlCharacter(code);
}

}  // namespace

// Apostrophes pass through unchanged, so the result belongs between double quotes.
void AppendXmlEscaped(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\t':
        out += "&#9;";
        break;
      case '\n':
        out += "&#10;";
        break;
      case '\r':
        out += "&#13;";
        break;
      default:
        out += c;
    }
  }
}

bool IsXmlText(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    uint32_t code = 0;
    if (!NextCodePoint(text, at, code) || IsControl(code) || !IsXmlCharacter(code)) return false;
  }
  return true;
}

std::string ReplaceNonXmlText(std::string_view text) {
  std::string replaced;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t start = at;
    uint32_t code = 0;
    const bool valid = NextCodePoint(text, at, code);
    // Resuming one byte on gives each broken byte its own mark: E2 82 followed by "A" becomes two
    // U+FFFD and the "A".
    if (!valid) at = start + 1;
    if (valid && !IsControl(code) && IsXmlCharacter(code))
      replaced += text.substr(start, at - start);
    else
      replaced += "\xEF\xBF\xBD";
  }
  return replaced;
}

void AppendHexBytes(std::string& out, std::string_view bytes) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  for (char c : bytes) {
    out += kDigits[uint8_t(c) >> 4];
    out += kDigits[uint8_t(c) & 15];
  }
}

// An odd length leaves bytes untouched; a bad digit leaves the pairs decoded before it. Empty text
// succeeds with no bytes.
bool DecodeHexBytes(std::string_view text, std::string& bytes) {
  const auto digit = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  if (text.size() % 2) return false;
  bytes.clear();
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = digit(text[i]), low = digit(text[i + 1]);
    if (high < 0 || low < 0) return false;
    bytes += char(high << 4 | low);
  }
  return true;
}

bool DecodeXmlValue(std::string_view text, std::string& decoded, std::string& badReference) {
  decoded.clear();
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      decoded += text[i];
      continue;
    }
    const std::string_view rest = text.substr(i);
    const std::size_t semicolon = rest.find(';');
    bool replaced = false;
    uint32_t code = 0;
    if (rest.starts_with("&#") && ReadCharacterReference(rest, code)) {
      AppendUtf8(decoded, code);
      replaced = true;
    } else {
      for (const Entity& entity : kEntities)
        if (rest.starts_with(entity.text)) {
          decoded += entity.character;
          replaced = true;
        }
    }
    if (!replaced) {
      // Without a semicolon close by, only the "&" is reported, so "R&D" yields "&" rather than
      // the rest of the value.
      badReference = rest.substr(0, semicolon == std::string_view::npos || semicolon > 12 ? 1 : semicolon + 1);
      return false;
    }
    // A replaced reference always has a semicolon. This lands on it and the loop steps past: for
    // "&lt;x", i goes from 0 to 3, then to 4 at "x". Decoded characters are not scanned again, so
    // "&amp;lt;" becomes "&lt;".
    i += semicolon;
  }
  return true;
}
