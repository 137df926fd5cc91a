// A message kept in a table or a field, with one blank for a value: "%s" for a text, "%i"
// for a number, as in the printf-style messages around it. The blank is filled in here,
// never by printf, and the message must be a literal with exactly that one blank (checked
// as it is compiled), so no kept text can act as a format of its own.
#pragma once
#include <string>
#include <string_view>

template <char Conversion>
class MessageWithBlank {
 public:
  constexpr MessageWithBlank() = default;
  // consteval: a text only known at run time does not compile.
  consteval MessageWithBlank(const char* text) : text_(text) {
    if (!HasOneBlank(text)) throw "a message needs exactly one blank and no other '%'";
  }

  explicit operator bool() const { return text_ != nullptr; }

  std::string Fill(std::string_view value) const requires(Conversion == 's') { return FillWith(value); }
  std::string Fill(int value) const requires(Conversion == 'i') { return FillWith(std::to_string(value)); }

 private:
  static consteval bool HasOneBlank(const char* text) {
    int blanks = 0;
    for (const char* c = text; *c; ++c) {
      if (*c != '%') continue;
      if (c[1] != Conversion) return false;
      ++blanks;
      ++c;
    }
    return blanks == 1;
  }

  std::string FillWith(std::string_view value) const {
    const std::string_view text(text_);
    const std::size_t blank = text.find('%');
    std::string filled(text.substr(0, blank));
    filled += value;
    filled += text.substr(blank + 2);
    return filled;
  }

  const char* text_ = nullptr;
};

// "Could not open %s for writing.\n": the message for a path.
using PathMessage = MessageWithBlank<'s'>;
// "%i GMD files recreated from text files.\n": the message for a count.
using CountMessage = MessageWithBlank<'i'>;
