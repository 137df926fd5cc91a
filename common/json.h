// Text for scripts in JSON.
#pragma once
#include <string>
#include <string_view>

// The bytes as a JSON string, quotes included. UTF-8 characters are kept (the controls below
// U+0020 escaped); each byte that starts no UTF-8 character is carried as the lone surrogate
// U+DC00 plus the byte ("\udce9" for 0xE9), as Python's "surrogateescape" decodes it, so
// that text.encode("utf-8", "surrogateescape") gives the bytes back.
std::string JsonString(std::string_view bytes);
