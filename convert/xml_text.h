// Attribute values of the XML form: the characters XML reserves, written as entities and
// read back.
#pragma once
#include <string>
#include <string_view>

// Appends text with "&", "<", ">" and double quotes written as "&amp;", "&lt;", "&gt;" and
// "&quot;"; every other byte is kept as it is.
void AppendXmlEscaped(std::string& out, std::string_view text);

// The text with "&amp;", "&lt;", "&gt;", "&quot;" and "&apos;" turned back into their
// characters. Any other "&" is kept, so values written before escaping read as they did.
std::string DecodeXmlEntities(std::string_view text);
