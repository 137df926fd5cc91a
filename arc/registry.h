// Maps entry type hashes to file extensions through the chosen game's table.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "brindle/messages.h"
#include "common/settings.h"

constexpr std::size_t kRegistryRows = 500;

struct TypeRow {
  std::string extension;  // at most 19 characters
  std::string hashText;   // eight upper-case hexadecimal digits
};

// The extension and hash pairs of one run, loaded from the chosen game's tables.
class TypeRegistry {
 public:
  // Rows in use, in load order.
  const std::vector<TypeRow>& Rows() const { return rows_; }

  // Empties the registry and loads the game's tables; reports the lines the run prints, in
  // order: each table's message and any error of its pairs.
  void Load(Game game, brindle::MessageSink& lines);
  // Appends the pair unless its extension or its hash text is already present; gives the
  // error for a pair left out (after "Error: "), empty when there is none to say.
  std::string Add(std::string_view extension, std::string_view hashText);

  // Replaces a hash text by its extension when a row names it; leaves it otherwise.
  void ExtensionForHash(std::string& nameText) const;
  // The hash text for an extension; the extension itself when no row names it.
  std::string HashTextForExtension(const std::string& extension) const;

 private:
  void LoadTable(const char* table, brindle::MessageSink& lines);

  std::vector<TypeRow> rows_;
  // Under "-allext" the tables overlap: the first pair wins without a message.
  bool allExtensions_ = false;
};

std::string HashText(uint32_t typeHash);
// The value of eight hexadecimal digits, most significant first. A character that is
// not a hexadecimal digit counts as 0; IsHashText tells whether a text is well formed.
uint32_t HashFromText(std::string_view text);
bool IsHashText(std::string_view text);
