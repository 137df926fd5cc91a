/*
 * Turns the settings behind an extracted folder into key=value text and reads them back.
 * WriteFolderRecord builds the whole text from the facts, options and entries before it touches
 * the file. ReadFolderRecord hands the key and value of each line to one RecordReader, which fills
 * the record directly but gathers the option words in groups until Words joins them. The name
 * tables and kSwitches serve both directions, so a changed spelling alters what is written and
 * what is accepted alike.
 */
#include "engine/folder_record.h"

#include <algorithm>
#include <set>
#include <string_view>

#include "arc/entry_paths.h"
#include "arc/named_values.h"
#include "common/editable_text.h"
#include "common/fs.h"
#include "common/text.h"
#include "engine/extract.h"

namespace {

// A record is a dozen short lines and a line of under 200 bytes for each entry; anything
// larger is not one.
constexpr std::size_t kMostRecordBytes = 16 * 1024 + 200 * kMaxArcEntries;
constexpr int32_t kMostArchiveVersion = 65535;  // stored in 16 bits
constexpr const char* kDefaultWindow = "32768";
constexpr const char* kLargeWindow = "131072";

// The game options' own spellings without their "-".
constexpr Named<Game> kGames[] = {{"none", Game::None},           {"dd", Game::DragonsDogma},
                                  {"rehd", Game::ResidentEvilHd}, {"re0", Game::ResidentEvil0},
                                  {"re5", Game::ResidentEvil5},   {"re6", Game::ResidentEvil6},
                                  {"rev", Game::Revelations},     {"rev2", Game::Revelations2},
                                  {"dmc4", Game::DevilMayCry4},   {"dmc4se", Game::DevilMayCry4Se},
                                  {"lp", Game::LostPlanet},       {"umvc3", Game::MarvelVsCapcom3},
                                  {"allext", Game::AllExtensions}};
// After "-tex", the TEX layout options.
constexpr Named<TexVersion> kTexFormats[] = {
    {"re5", TexVersion::RE5}, {"re6", TexVersion::RE6}, {"dmc4se", TexVersion::DMC4SE}};
// The conversion options without their "-", in the order the record lists them.
constexpr Named<bool RunOptions::*> kConversions[] = {
    {"tex", &RunOptions::convertTex}, {"pla", &RunOptions::convertPla}, {"gmd", &RunOptions::convertGmd},
    {"xfs", &RunOptions::convertXfs}, {"lot", &RunOptions::convertLot}, {"mod", &RunOptions::convertMod}};

// The options that are on or off, by key: the word that turns the setting to wordSets.
struct Switch {
  const char* key;
  const char* word;
  bool RunOptions::*setting;
  bool wordSets;
};
// Only the first row has a word that turns its setting off, so its wordSets is false.
constexpr Switch kSwitches[] = {{"extcorrect", "-noextcorrect", &RunOptions::extensionCorrection, false},
                                {"renameconvtex", "-renameconvtex", &RunOptions::renameConvertedTex, true},
                                {"simplegmd", "-simplegmd", &RunOptions::simpleGmd, true},
                                {"png", "-png", &RunOptions::texAsPng, true},
                                {"orderfile", "-txt", &RunOptions::useFileOrderText, true}};

const char* YesNo(bool value) { return value ? "yes" : "no"; }

std::string RecordPath(const std::string& folder) { return folder + "\\" + kFolderRecordName; }

// A text of nothing but blanks gives an empty view. The result points into the caller's text and
// is good only as long as that is.
std::string_view Trimmed(std::string_view text) {
  const std::size_t start = text.find_first_not_of(" \t\r");
  if (start == std::string_view::npos) return {};
  return text.substr(start, text.find_last_not_of(" \t\r") - start + 1);
}

// Reads one line's value into the record; false, with the list of the values it may have,
// when it is none of them.
class RecordReader {
 public:
  // Only a reference is kept, so the record must outlive the reader.
  explicit RecordReader(FolderRecord& record) : record_(record) {}

  // Known keys give true with ok telling whether the value was one the key may have.
  bool Read(std::string_view key, std::string_view value, bool& ok, std::string& allowed) {
    ok = true;
    if (key == "archive") {
      allowed = "a file name";
      // A separator is refused, so that the name can't lead into another folder.
      ok = !value.empty() && value.size() <= kMaxPathLength && value.find_first_of("\\/") == std::string_view::npos &&
           !HasControlCharacter(std::string(value));
      if (ok) record_.archiveName = value;
    } else if (key == "platform") {
      ok = Take(kPlatformNames, value, record_.facts.platform, allowed);
    } else if (key == "compression") {
      ok = Take(kCompressionKindNames, value, record_.facts.kind, allowed);
    } else if (key == "window") {
      allowed = std::string(kDefaultWindow) + " or " + kLargeWindow;
      ok = value == kDefaultWindow || value == kLargeWindow;
      // xmemMagic stands for the smaller window: 32768 gives true and 131072 gives false.
      if (ok) record_.facts.xmemMagic = value == kDefaultWindow;
    } else if (key == "version") {
      allowed = FormatText("0 to %i", int(kMostArchiveVersion));
      // The length and digit tests come before std::stoi, which would throw on an empty or
      // overflowing text. At most 99999 reaches it, so "70000" is converted and then refused by
      // the limit, while "-1" fails on its sign.
      ok = !value.empty() && value.size() <= 5 && value.find_first_not_of("0123456789") == std::string_view::npos &&
           std::stoi(std::string(value)) <= kMostArchiveVersion;
      if (ok) record_.facts.version = std::stoi(std::string(value));
    } else if (key == "game") {
      const Named<Game>* game = Find(kGames, value);
      allowed = NamesOf(kGames);
      ok = game != nullptr;
      // "none" is a value the key may have, but it adds no option word.
      if (game && game->value != Game::None) words_.game = std::string("-") + game->name;
    } else if (key == "conversions") {
      allowed = "some of " + NamesOf(kConversions) + ", separated by blanks";
      // Takes one word a turn and stops at the first unknown one. For "tex  mod" the first turn
      // has start 0 and end 3, the second start 5 and end 8. An empty value runs no turn and stays
      // good, which is how a folder made without conversions is recorded.
      for (std::size_t at = 0; ok && at < value.size();) {
        const std::size_t start = value.find_first_not_of(' ', at);
        if (start == std::string_view::npos) break;
        // The last word has no blank after it; find then gives npos, which is brought down to the
        // end of the value.
        const std::size_t end = std::min(value.find(' ', start), value.size());
        ok = Find(kConversions, value.substr(start, end - start)) != nullptr;
        if (ok) words_.conversions.push_back(std::string("-").append(value.substr(start, end - start)));
        at = end;
      }
    } else if (key == "entries") {
      allowed = "all or some";
      ok = value == "all" || value == "some";
      record_.someEntries = value == "some";
    } else if (key == "entry") {
      allowed =
          "a type hash, real size, file hash, stored size, stored-data hash and path, separated by blanks, "
          "for an entry named by no other line";
      RecordedEntry entry;
      // Both parts must hold: the text has to parse, and Add has to accept the entry, so a second
      // line for one entry makes the value bad.
      ok = ReadRecordedEntryText(value, entry) && record_.entries.Add(entry);
    } else if (key == "texformat") {
      ok = Find(kTexFormats, value) != nullptr;
      allowed = NamesOf(kTexFormats);
      if (ok) words_.texFormat = "-tex" + std::string(value);
    } else {
      const Switch* found = nullptr;
      for (const Switch& row : kSwitches)
        if (key == row.key) found = &row;
      // Nothing has been stored at this point, so an unknown key leaves the record as it was.
      if (!found) return false;
      allowed = "yes or no";
      ok = value == "yes" || value == "no";
      // A word is added only when the value differs from what giving no option means:
      // "extcorrect=no" gives "-noextcorrect" and "png=yes" gives "-png", while "extcorrect=yes"
      // and "png=no" add nothing.
      if (ok && (value == "yes") == found->wordSets) words_.switches.push_back(found->word);
    }
    return true;
  }

  // The words in a fixed order, whatever the order of the lines.
  std::vector<std::string> Words() const {
    std::vector<std::string> words;
    if (!words_.game.empty()) words.push_back(words_.game);
    if (!words_.texFormat.empty()) words.push_back(words_.texFormat);
    words.insert(words.end(), words_.conversions.begin(), words_.conversions.end());
    words.insert(words.end(), words_.switches.begin(), words_.switches.end());
    return words;
  }

 private:
  template <typename T, std::size_t N>
  static bool Take(const Named<T> (&table)[N], std::string_view value, std::optional<T>& into, std::string& allowed) {
    allowed = NamesOf(table);
    const Named<T>* row = Find(table, value);
    // An unknown name leaves the optional as it was, so a refused value is never taken for a known
    // fact.
    if (row) into = row->value;
    return row != nullptr;
  }

  FolderRecord& record_;
  // Held by kind until every line is read, because Words puts the game first and the switches
  // last.
  struct {
    std::string game, texFormat;
    std::vector<std::string> conversions, switches;
  } words_;
};

}  // namespace

bool WriteFolderRecord(const std::string& folder, const std::string& archiveName, const ArchiveFacts& facts,
                       const RunOptions& options, bool someEntries, const std::vector<RecordedEntry>& entries) {
  std::string text = "# How this folder was made, so that it packs back the same way. Written by brindle.\r\n";
  // Without a separator find_last_of gives npos, and adding 1 wraps it to 0, so the whole name is
  // kept. For "out\\a.arc" the separator is at 3 and the text from 4 on, "a.arc", is written.
  text += "archive=" + archiveName.substr(archiveName.find_last_of("\\/") + 1) + "\r\n";
  // A fact that isn't known gets no line at all, and reading the record back leaves its optional
  // empty.
  if (facts.platform) text += std::string("platform=") + NameOf(kPlatformNames, *facts.platform) + "\r\n";
  if (facts.kind) text += std::string("compression=") + NameOf(kCompressionKindNames, *facts.kind) + "\r\n";
  if (facts.xmemMagic) text += std::string("window=") + (*facts.xmemMagic ? kDefaultWindow : kLargeWindow) + "\r\n";
  if (facts.version) text += FormatText("version=%i\r\n", int(*facts.version));
  text += std::string("game=") + NameOf(kGames, options.game) + "\r\n";
  text += std::string("texformat=") + NameOf(kTexFormats, options.texVersion) + "\r\n";
  std::string conversions;
  for (const auto& conversion : kConversions)
    if (options.*conversion.value) conversions += (conversions.empty() ? "" : " ") + std::string(conversion.name);
  // Written even when no conversion is on, since the reader takes an empty value for this key.
  text += "conversions=" + conversions + "\r\n";
  for (const Switch& row : kSwitches) text += std::string(row.key) + "=" + YesNo(options.*row.setting) + "\r\n";
  // There is a line only for a partial extraction; without one, someEntries keeps its default of
  // false.
  if (someEntries) text += "entries=some\r\n";
  if (!entries.empty())
    text +=
        "# Each entry: type hash, real size, XXH3-128 of the file, stored size, XXH3-128 of the stored data, path.\r\n";
  for (const RecordedEntry& entry : entries) text += "entry=" + RecordedEntryText(entry) + "\r\n";
  const std::string path = RecordPath(folder);
  // A record that already says this is left alone, as extraction leaves files that hold what it would write.
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  if (FileHolds(path, bytes, text.size(), Links::Refuse)) return true;
  return ReplaceFileContents(path, text.data(), text.size());
}

RecordRead ReadFolderRecord(const std::string& folder, FolderRecord& record, Log& log) {
  const std::string path = RecordPath(folder);
  // This return and the next come before the record is reset, so the caller's record is untouched
  // when there is no file or its text can't be read.
  if (KindOfPath(path) == PathKind::Missing) return RecordRead::Absent;
  const std::string shown = EscapeControlCharacters(path);
  std::vector<std::string> lines;
  if (!ReadEditableText(path, shown, kMostRecordBytes, Links::Refuse, lines, log)) return RecordRead::Bad;
  // Starts from an empty record, so that nothing the caller had in it mixes with what the lines
  // say.
  record = FolderRecord();
  RecordReader reader(record);
  std::set<std::string, std::less<>> seen;
  bool good = true;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Counted from 1 over all lines, blank ones and comments included, to match what a text editor
    // shows.
    const int lineNumber = int(i + 1);
    const std::string_view line = Trimmed(lines[i]);
    if (line.empty() || line[0] == '#') continue;
    // The first "=" divides the line, so a value may hold more of them, as the path in an entry
    // line can.
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      log.Error("%s line %i: %s is no key=value line.\n", shown.c_str(), lineNumber,
                EscapeControlCharacters(std::string(line)).c_str());
      // Reading goes on after a bad line, so that one run reports the others too.
      good = false;
      continue;
    }
    const std::string_view key = Trimmed(line.substr(0, equals)), value = Trimmed(line.substr(equals + 1));
    const auto shownKey = [&] { return EscapeControlCharacters(std::string(key)); };
    bool ok = true;
    std::string allowed;
    if (!reader.Read(key, value, ok, allowed)) {
      log.Warning("%s line %i: Unknown key %s ignored.\n", shown.c_str(), lineNumber, shownKey().c_str());
    } else if (key != "entry" && !seen.emplace(key).second) {
      log.Error("%s line %i: %s is given twice.\n", shown.c_str(), lineNumber, shownKey().c_str());
      good = false;
    } else if (!ok) {
      log.Error("%s line %i: %s is no value %s can have (%s).\n", shown.c_str(), lineNumber,
                EscapeControlCharacters(std::string(value)).c_str(), shownKey().c_str(), allowed.c_str());
      good = false;
    }
  }
  record.optionWords = reader.Words();
  return good ? RecordRead::Read : RecordRead::Bad;
}
