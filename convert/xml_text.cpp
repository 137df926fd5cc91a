/*
 * Escapes and decodes XML text in one pass each, so output is never scanned again.
 */
#include "convert/xml_text.h"

namespace {

struct Entity {
  std::string_view text;
  char character;
};

constexpr Entity kEntities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};

}  // namespace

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
      default:
        out += c;
    }
  }
}

std::string DecodeXmlEntities(std::string_view text) {
  std::string decoded;
  // Each entity shrinks to one character, so the input size is enough room and no append
  // reallocates.
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    bool replaced = false;
    if (text[i] == '&')
      for (const Entity& entity : kEntities)
        if (text.substr(i, entity.text.size()) == entity.text) {
          decoded += entity.character;
          // Leaves i on the entity's last character, and the loop's ++i steps past it: "&amp;lt;"
          // gives "&lt;", not "<".
          i += entity.text.size() - 1;
          replaced = true;
          break;
        }
    if (!replaced) decoded += text[i];
  }
  return decoded;
}
