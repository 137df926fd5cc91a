// Attribute values of the XML form: the characters XML reserves or would change, written as
// references and read back, and texts no XML can carry written as hexadecimal bytes.
#pragma once
#include <string>
#include <string_view>

// Appends text with "&", "<", ">" and double quotes written as "&amp;", "&lt;", "&gt;" and
// "&quot;", and tab, line feed and carriage return as "&#9;", "&#10;" and "&#13;" (a parser
// would turn them into blanks); every other byte is kept as it is.
void AppendXmlEscaped(std::string& out, std::string_view text);

// Whether AppendXmlEscaped makes a value every XML parser reads back as these bytes: UTF-8
// with no control character but tab, line feed and carriage return.
bool IsXmlText(std::string_view text);

// The text with each byte that breaks UTF-8, and each character IsXmlText refuses, replaced
// by U+FFFD, the replacement character: for texts that only label (member names).
std::string ReplaceNonXmlText(std::string_view text);

// Each byte as two upper-case hexadecimal digits.
void AppendHexBytes(std::string& out, std::string_view bytes);
// The bytes of an even run of hexadecimal digits, either case; false for any other text.
bool DecodeHexBytes(std::string_view text, std::string& bytes);

// The value with its character references ("&#65;", "&#x41;") and the five entities
// ("&amp;", "&lt;", "&gt;", "&quot;", "&apos;") turned back into characters, UTF-8 encoded.
// False, with the reference in badReference, for an "&" that begins neither, or a reference
// to a character XML does not have.
bool DecodeXmlValue(std::string_view text, std::string& decoded, std::string& badReference);
