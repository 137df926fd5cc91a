/*
 * Reads the text dump of an XFS file back into a header and a table of struct definitions.
 * ReadXfsDump cuts the text into tokens with ReadDumpToken and splits each into key and value with
 * SplitDumpToken. Where a key goes depends on what came before it: to the header until the first
 * section, then to the current struct, and after a Name to the member just named. CountDumpMembers
 * looks ahead at each struct heading, so the members are sized before they are filled.
 */
#include "convert/xfs_dump_reader.h"

#include "common/log.h"
#include "common/portability.h"
#include "common/text.h"
#include "common/text_line.h"

namespace {

bool IsSeparator(char c) { return c == '\r' || c == '\n' || c == ';'; }

bool IsSection(const std::string& key) { return !key.empty() && key[0] == '['; }

// Matches don't overlap, as the search goes on after the end of each hit.
std::size_t CountOccurrences(std::string_view text, std::string_view what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + what.size())) ++count;
  return count;
}

// Header keys must match in exact case, unlike the struct and member keys.
void ReadHeaderKey(const std::string& key, const std::string& value, XfsHeader& header) {
  if (key == "version")
    header.version = uint16_t(ParseTextInteger(value));
  else if (key == "type")
    header.type = uint16_t(ParseTextInteger(value));
  else if (key == "int1")
    header.int1 = uint32_t(ParseTextInteger(value));
  else if (key == "int2")
    header.int2 = uint32_t(ParseTextInteger(value));
  // structCount and startOffset are recomputed when the file is written.
}

void ReadMemberKey(const std::string& key, const std::string& value, XfsMemberDef& member, Diagnostics& diagnostics) {
  if (EqualsNoCase(key, "Type")) {
    const int code = FindXfsTypeByName(value);
    if (code < 0) diagnostics.Error("Could not identify XFS var type %s\n", value.c_str());
    // An unknown type name is reported but stored as 0, and reading goes on, so ReadXfsDump can
    // return true with errors in diagnostics.
    member.type = uint8_t(code < 0 ? 0 : code);
  } else if (EqualsNoCase(key, "unknown")) {
    member.unknown = uint8_t(ParseTextInteger(value));
  } else if (EqualsNoCase(key, "Size")) {
    member.size = uint32_t(ParseTextInteger(value));
  } else if (EqualsNoCase(key, "int1")) {
    member.int1 = uint32_t(ParseTextInteger(value));
  } else if (EqualsNoCase(key, "int2")) {
    member.int2 = uint32_t(ParseTextInteger(value));
  } else if (EqualsNoCase(key, "int3")) {
    member.int3 = uint32_t(ParseTextInteger(value));
  } else if (EqualsNoCase(key, "short1")) {
    member.short1 = uint16_t(ParseTextInteger(value));
  }
}

}  // namespace

// Takes one token and moves position past the separators behind it, so "a=1;\r\nb=2" gives "a=1"
// and then "b=2" with no empty token between. A token longer than kDumpTokenLimit is cut, and its
// rest comes back as the next token.
void ReadDumpToken(std::string_view text, std::size_t& position, std::string& output) {
  const std::size_t start = position;
  while (position < text.size() && position - start < kDumpTokenLimit && !IsSeparator(text[position])) ++position;
  output.assign(text.substr(start, position - start));
  while (position < text.size() && IsSeparator(text[position])) ++position;
}

// token is taken by value because splitting and trimming change it.
void SplitDumpToken(std::string token, std::string& key, std::string& value) {
  SplitKeyValue(token, value);
  TrimLeadingBlanks(token);
  TrimLeadingBlanks(value);
  // The key ends at its first blank, so a heading such as "[STRUCT 1]" is reduced to "[STRUCT".
  key = token.substr(0, token.find_first_of(" \t"));
}

// position is a copy, so looking ahead does not move the caller. Counting stops at the next
// section heading of any kind.
int CountDumpMembers(std::string_view text, std::size_t position) {
  int count = 0;
  std::string token, key, value;
  while (position < text.size()) {
    ReadDumpToken(text, position, token);
    SplitDumpToken(token, key, value);
    if (IsSection(key)) break;
    if (EqualsNoCase(key, "Name")) ++count;
  }
  return count;
}

bool IsXfsDump(std::string_view text) {
  std::size_t position = 0;
  std::string token;
  ReadDumpToken(text, position, token);
  return token.starts_with("XFS");
}

bool ReadXfsDump(std::string_view text, const std::string& dumpPath, XfsHeader& header,
                 std::vector<XfsStructDef>& structs, Diagnostics& diagnostics) {
  std::size_t position = 0;
  std::string token, key, value;
  ReadDumpToken(text, position, token);
  if (!CheckTextFormHeading(token, "XFS", dumpPath, diagnostics)) return false;

  // The table has one definition per "[STRUCT" heading; a section beyond them is
  // skipped, and headings without a section of their own stay empty.
  structs.assign(CountOccurrences(text, "[STRUCT"), XfsStructDef{});
  std::size_t section = 0;  // sections opened so far
  std::size_t memberCount = 0, membersNamed = 0;
  while (position < text.size()) {
    ReadDumpToken(text, position, token);
    SplitDumpToken(token, key, value);
    if (IsSection(key)) {
      ++section;
      membersNamed = 0;
      if (section <= structs.size()) {
        // position is already past the heading; otherwise the count would stop at once on this
        // same section.
        memberCount = std::size_t(CountDumpMembers(text, position));
        structs[section - 1].members.resize(memberCount);
      }
      continue;
    }
    if (section == 0) {
      ReadHeaderKey(key, value, header);
      continue;
    }
    if (section > structs.size()) continue;
    XfsStructDef& def = structs[section - 1];
    if (EqualsNoCase(key, "Name")) {
      // A name is stored up to its first NUL.
      if (membersNamed < memberCount) def.members[membersNamed++].name = value.c_str();
    } else if (membersNamed == 0) {
      // Hash and int1 are written signed; the wide read keeps the same 32 bits either way.
      if (EqualsNoCase(key, "Hash"))
        def.hash = uint32_t(ParseTextInteger(value));
      else if (EqualsNoCase(key, "int1"))
        def.int1 = uint32_t(ParseTextInteger(value));
    } else {
      // membersNamed is at least 1 here, so the index is that of the member named last.
      ReadMemberKey(key, value, def.members[membersNamed - 1], diagnostics);
    }
  }
  return true;
}
