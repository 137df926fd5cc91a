/*
 * Keeps the run's pairs of extension and hash text and looks them up in either direction. Load
 * empties the rows, asks TableLoadsFor which lists the game uses, and has LoadTable split each
 * list into pairs for Add, which turns duplicates away. Lookups take the first matching row, so
 * they rely on Add keeping both columns unique. The free functions convert between a hash and its
 * text and use no registry state.
 */
#include "arc/registry.h"

#include "arc/game_tables.h"
#include "common/text.h"

namespace {

// One table load: its pairs (Resident Evil HD adds a second list to the Revelations pairs)
// and the message printed after it.
struct TableLoad {
  const char* pairs;
  // Null when the game has a single list; Load then skips the second pass.
  const char* morePairs;
  const char* message;
};

// Several games start from kRevelationsTable and differ only in their message or second list, so a
// change to that table reaches them all. Game::None gives no loads, which leaves the registry
// empty.
std::vector<TableLoad> TableLoadsFor(Game game) {
  const TableLoad dd{kDragonsDogmaTable, nullptr, "Loaded Dragon's Dogma extensions.\n"};
  const TableLoad hd{kRevelationsTable, kResidentEvilHdExtraTable, "Loaded Resident Evil HD extensions.\n"};
  const TableLoad re5{kResidentEvil5Table, nullptr, "Loaded Resident Evil 5 extensions.\n"};
  const TableLoad re6{kResidentEvil6Table, nullptr, "Loaded Resident Evil 6 extensions.\n"};
  const TableLoad rev{kRevelationsTable, nullptr, "Loaded Resident Evil Revelations extensions.\n"};
  const TableLoad rev2{kRevelationsTable, nullptr, "Loaded Resident Evil Revelations 2 extensions.\n"};
  const TableLoad dmc4{kDevilMayCry4Table, nullptr, "Loaded Devil May Cry 4 extensions.\n"};
  const TableLoad dmc4se{kRevelationsTable, nullptr, "Loaded DMC4 Special Edition extensions.\n"};
  const TableLoad lp{kLostPlanetTable, nullptr, "Loaded Lost Planet extensions.\n"};
  const TableLoad umvc3{kMarvelVsCapcom3Table, nullptr, "Loaded Ultimate Marvel vs Capcom 3 extensions.\n"};
  switch (game) {
    case Game::DragonsDogma:
      return {dd};
    case Game::ResidentEvilHd:
    case Game::ResidentEvil0:
      return {hd};
    case Game::ResidentEvil5:
      return {re5};
    case Game::ResidentEvil6:
      return {re6};
    case Game::Revelations:
      return {rev};
    case Game::Revelations2:
      return {rev2};
    case Game::DevilMayCry4:
      return {dmc4};
    case Game::DevilMayCry4Se:
      return {dmc4se};
    case Game::LostPlanet:
      return {lp};
    case Game::MarvelVsCapcom3:
      return {umvc3};
    case Game::AllExtensions:
      // The order matters: the first pair to claim an extension or a hash is kept, so an earlier
      // table wins over a later one.
      return {dd, hd, hd, re5, re6, rev, rev2, dmc4, umvc3};
    case Game::None:
      break;
  }
  return {};
}

}  // namespace

void TypeRegistry::LoadTable(const char* table, std::vector<std::string>& lines) {
  std::string_view pairs(table);
  while (!pairs.empty()) {
    const std::size_t end = pairs.find(' ');
    const std::string_view pair = pairs.substr(0, end);
    const std::size_t equals = pair.find('=');
    // The pair must hold an equals sign: without one, equals + 1 wraps to 0 and the whole pair
    // would serve as both extension and hash text.
    std::string error = Add(pair.substr(0, equals), pair.substr(equals + 1));
    if (!error.empty()) lines.push_back(std::move(error));
    // The last pair has no space after it, so the rest becomes empty and the loop ends; a single
    // trailing space ends it too.
    pairs = end == std::string_view::npos ? std::string_view() : pairs.substr(end + 1);
  }
}

std::string TypeRegistry::Add(std::string_view extension, std::string_view hashText) {
  // The texts are cut before the comparisons, so two extensions that differ only after their 19th
  // character count as duplicates.
  const std::string ext(extension.substr(0, 19)), hash(hashText.substr(0, 8));
  for (const TypeRow& row : rows_)
    if (row.extension == ext)
      return allExtensions_ ? "" : "Error: Tried to add ext " + ext + " which has already been defined!\n";
  for (const TypeRow& row : rows_)
    if (row.hashText == hash)
      return allExtensions_ ? "" : "Error: Tried to add hash " + hash + " which has already been defined!\n";
  if (rows_.size() < kRegistryRows) rows_.push_back({ext, hash});
  return {};
}

std::vector<std::string> TypeRegistry::Load(Game game) {
  rows_.clear();
  // Must be set before the tables load, because Add reads it to decide whether a duplicate gets a
  // message.
  allExtensions_ = game == Game::AllExtensions;
  std::vector<std::string> lines;
  for (const TableLoad& load : TableLoadsFor(game)) {
    LoadTable(load.pairs, lines);
    if (load.morePairs) LoadTable(load.morePairs, lines);
    lines.push_back(load.message);
  }
  return lines;
}

std::string HashText(uint32_t typeHash) {
  std::string text(8, '0');
  // The lowest four bits go to the last place, so 0x1A becomes "0000001A". Full width and upper
  // case matter because rows are matched as text.
  for (std::size_t i = 0; i < 8; ++i) text[7 - i] = "0123456789ABCDEF"[(typeHash >> (4 * i)) & 0xF];
  return text;
}

void TypeRegistry::ExtensionForHash(std::string& nameText) const {
  for (const TypeRow& row : rows_)
    if (row.hashText == nameText) {
      // The argument is both key and result, so the search has to stop here: a later row would be
      // compared with the extension instead of the hash.
      nameText = row.extension;
      return;
    }
}

std::string TypeRegistry::HashTextForExtension(const std::string& extension) const {
  for (const TypeRow& row : rows_)
    if (row.extension == extension) return row.hashText;
  // This lets hash text used as a name part, as EntryNamePart gives for an unknown type, pass
  // through unchanged.
  return extension;
}

uint32_t HashFromText(std::string_view text) {
  uint32_t value = 0;
  // Eight digits are taken whatever the length: "12" gives 0x12000000, as missing digits count as
  // 0 on the right, and characters after the eighth are ignored.
  for (std::size_t i = 0; i < 8; ++i) {
    const int digit = i < text.size() ? HexDigitValue(text[i]) : -1;
    value = value << 4 | static_cast<uint32_t>(digit < 0 ? 0 : digit);
  }
  return value;
}

bool IsHashText(std::string_view text) {
  if (text.size() != 8) return false;
  for (char c : text)
    if (HexDigitValue(c) < 0) return false;
  return true;
}
