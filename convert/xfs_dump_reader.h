// Reading the text dump of an XFS file back into header values and struct definitions.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/conversion_output.h"
#include "convert/xfs_model.h"

// Tokens are at most this many characters; a longer run continues as the next token.
constexpr std::size_t kDumpTokenLimit = 2000;

// Copies the next token (characters up to CR, LF or ";") into output and moves the
// position past it and the separators that follow.
void ReadDumpToken(std::string_view text, std::size_t& position, std::string& output);

// Splits a token at its first "=" into key and value, removes leading blanks from both,
// and cuts the key at its first blank or tab.
void SplitDumpToken(std::string token, std::string& key, std::string& value);

// Counts the "Name" keys from the position up to the next "[" section.
int CountDumpMembers(std::string_view text, std::size_t position);

// Whether a text is an XFS dump: its first token begins with "XFS".
bool IsXfsDump(std::string_view text);

// Fills the header values and definitions from a dump; false after saying why.
bool ReadXfsDump(std::string_view text, const std::string& dumpPath, XfsHeader& header,
                 std::vector<XfsStructDef>& structs, Diagnostics& diagnostics);
