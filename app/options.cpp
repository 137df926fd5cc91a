/*
 * Turns words into RunOptions in two steps. ScanWords looks each option up in kOptions and records
 * its row, with the number or name after it, in an OptionSource; no setting changes yet. ApplyTo
 * then runs the recorded rows in the order given, so the later of two options that set the same
 * field wins. Because sources are kept and replayed, OptionLayers::Apply can lay the same command
 * line over a different folder record each time it is called.
 */
#include "app/options.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "arc/entry_paths.h"
#include "common/ascii.h"
#include "common/log.h"
#include "common/ordered_work.h"
#include "common/portability.h"
#include "engine/extract.h"

namespace {

using S = RunOptions;

// Choosing a platform also chooses its compression and forgets an earlier explicit choice: "-xmem
// -pc" ends with zlib, not marked as given, while "-pc -xmem" ends with XMem on PC, marked as
// given.
void SetPlatform(S& s, Platform platform, CompressionKind kind) {
  s.platform = platform;
  s.compressionKind = kind;
  s.compressionKindGiven = false;
}

void SetCompressionKind(S& s, CompressionKind kind) {
  s.compressionKind = kind;
  s.compressionKindGiven = true;
}

void ShowHelp(S& s, int) { s.action = Action::Help; }

// A row holds the spelling, an alias or null, what has to follow the option, and what it does with
// a number; a fifth member takes a name instead. Words are compared whole, so "-rev" and "-rev2"
// can stand in any order.
constexpr OptionRow kOptions[] = {
    {"-x", nullptr, OptionNumber::None, [](S& s, int) { s.action = Action::Extract; }},
    {"-c", nullptr, OptionNumber::None, [](S& s, int) { s.action = Action::Create; }},
    {"-l", nullptr, OptionNumber::None, [](S& s, int) { s.action = Action::List; }},
    {"-t", nullptr, OptionNumber::None, [](S& s, int) { s.action = Action::Test; }},
    {"-h", "-?", OptionNumber::None, ShowHelp},
    {"-help", nullptr, OptionNumber::None, ShowHelp},
    {"-version", nullptr, OptionNumber::None, [](S& s, int) { s.action = Action::Version; }},
    {"-tex", nullptr, OptionNumber::None, [](S& s, int) { s.convertTex = true; }},
    {"-texre5", nullptr, OptionNumber::None, [](S& s, int) { s.texVersion = TexVersion::RE5; }},
    {"-texre6", nullptr, OptionNumber::None, [](S& s, int) { s.texVersion = TexVersion::RE6; }},
    {"-texdmc4se", nullptr, OptionNumber::None, [](S& s, int) { s.texVersion = TexVersion::DMC4SE; }},
    {"-pla", nullptr, OptionNumber::None, [](S& s, int) { s.convertPla = true; }},
    {"-gmd", nullptr, OptionNumber::None, [](S& s, int) { s.convertGmd = true; }},
    {"-simplegmd", nullptr, OptionNumber::None, [](S& s, int) { s.simpleGmd = true; }},
    {"-xfs", nullptr, OptionNumber::None, [](S& s, int) { s.convertXfs = true; }},
    {"-lot", nullptr, OptionNumber::None, [](S& s, int) { s.convertLot = true; }},
    {"-mod", nullptr, OptionNumber::None, [](S& s, int) { s.convertMod = true; }},
    {"-txt", nullptr, OptionNumber::None, [](S& s, int) { s.useFileOrderText = true; }},
    {"-nocomp", "-nocompress", OptionNumber::None, [](S& s, int) { s.compress = false; }},
    {"-alwayscomp", "-alwayscompress", OptionNumber::None, [](S& s, int) { s.alwaysCompress = true; }},
    {"-fresh", nullptr, OptionNumber::None, [](S& s, int) { s.keepUnchangedData = false; }},
    {"-pc", nullptr, OptionNumber::None, [](S& s, int) { SetPlatform(s, Platform::Pc, CompressionKind::Zlib); }},
    {"-xbox", nullptr, OptionNumber::None, [](S& s, int) { SetPlatform(s, Platform::Xbox, CompressionKind::XMem); }},
    {"-ps3", nullptr, OptionNumber::None, [](S& s, int) { SetPlatform(s, Platform::Ps3, CompressionKind::Zlib); }},
    {"-3ds", nullptr, OptionNumber::None, [](S& s, int) { SetPlatform(s, Platform::ThreeDs, CompressionKind::Zlib); }},
    {"-zlib", nullptr, OptionNumber::None, [](S& s, int) { SetCompressionKind(s, CompressionKind::Zlib); }},
    {"-xmem", nullptr, OptionNumber::None, [](S& s, int) { SetCompressionKind(s, CompressionKind::XMem); }},
    {"-noxmemmagic", nullptr, OptionNumber::None, [](S& s, int) { s.xmemMagic = false; }},
    // "-extall" is the spelling the help text has always printed.
    {"-allext", "-extall", OptionNumber::None, [](S& s, int) { s.game = Game::AllExtensions; }},
    {"-noextcorrect", nullptr, OptionNumber::None, [](S& s, int) { s.extensionCorrection = false; }},
    {"-dd", nullptr, OptionNumber::None, [](S& s, int) { s.game = Game::DragonsDogma; }},
    {"-re5", nullptr, OptionNumber::None, [](S& s, int) { s.game = Game::ResidentEvil5; }},
    {"-re6", nullptr, OptionNumber::None, [](S& s, int) { s.game = Game::ResidentEvil6; }},
    {"-rehd", nullptr, OptionNumber::None, [](S& s, int) { s.game = Game::ResidentEvilHd; }},
    {"-re0", nullptr, OptionNumber::None, [](S& s, int) { s.game = Game::ResidentEvil0; }},
    {"-rev", nullptr, OptionNumber::None, [](S& s, int) { s.game = Game::Revelations; }},
    {"-rev2", nullptr, OptionNumber::None, [](S& s, int) { s.game = Game::Revelations2; }},
    {"-dmc4", nullptr, OptionNumber::None, [](S& s, int) { s.game = Game::DevilMayCry4; }},
    {"-dmc4se", nullptr, OptionNumber::None, [](S& s, int) { s.game = Game::DevilMayCry4Se; }},
    {"-lp", nullptr, OptionNumber::None, [](S& s, int) { s.game = Game::LostPlanet; }},
    {"-umvc3", nullptr, OptionNumber::None, [](S& s, int) { s.game = Game::MarvelVsCapcom3; }},
    {"-v", nullptr, OptionNumber::Decimal,
     [](S& s, int number) {
       // The flag tells a version that was asked for from a default of the same value.
       s.archiveVersion = number;
       s.archiveVersionGiven = true;
     }},
    {"-j", nullptr, OptionNumber::Workers, [](S& s, int number) { s.workers = number; }},
    {"-renameconvtex", nullptr, OptionNumber::None, [](S& s, int) { s.renameConvertedTex = true; }},
    {"-png", nullptr, OptionNumber::None, [](S& s, int) { s.texAsPng = true; }},
    {"-o", nullptr, OptionNumber::Name, [](S&, int) {}, [](S& s, const std::string& name) { s.outputName = name; }},
    {"-noextractdir", nullptr, OptionNumber::None, [](S& s, int) { s.extractIntoArchiveFolder = false; }},
    {"-y", nullptr, OptionNumber::None, [](S& s, int) { s.overwriteEdits = true; }},
    {"-q", nullptr, OptionNumber::None, [](S& s, int) { s.quiet = true; }},
    {"-json", nullptr, OptionNumber::None, [](S& s, int) { s.listAsJson = true; }},
    {"-tostage", nullptr, OptionNumber::Decimal,
     [](S& s, int number) {
       // The number is stored unchecked; EchoSettings judges it against the game and can turn
       // renaming off again.
       s.renameStage = true;
       s.stageNumber = number;
     }},
};

// A lone "--" ends the options; every later word is a name.
constexpr const char* kEndOfOptions = "--";

// "--name" is written for "-name" by users of tools that spell long options so.
std::string_view WithOneDash(std::string_view word) {
  // A lone "--" is too short to be cut and stays as it is. One dash at most is taken off, so
  // "---x" becomes "--x" and matches no option.
  return word.size() > 2 && word.starts_with("--") ? word.substr(1) : word;
}

// The row returned lives in the static table, so GivenOption can keep the pointer. Null means no
// spelling or alias matches.
const OptionRow* FindOption(const std::string& word) {
  const std::string_view spelling = WithOneDash(word);
  for (const OptionRow& row : kOptions)
    if (EqualsNoCase(spelling, row.spelling) || (row.alias && EqualsNoCase(spelling, row.alias))) return &row;
  return nullptr;
}

// Edits (a letter added, dropped, changed, or two neighbours swapped) that make one text
// the other, ignoring letter case.
std::size_t EditDistance(std::string_view a, std::string_view b) {
  // Three rows of the table: two back (for swaps), the last, this one.
  std::vector<std::size_t> before(b.size() + 1), last(b.size() + 1), row(b.size() + 1);
  // Row zero: making the first j letters of b out of nothing takes j additions.
  for (std::size_t j = 0; j <= b.size(); ++j) last[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const bool same = AsciiLower(a[i - 1]) == AsciiLower(b[j - 1]);
      // The cheapest of dropping a letter of a, adding a letter of b, or going on from both
      // prefixes, which is free when the letters match.
      row[j] = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + (same ? 0 : 1)});
      // Two crossed neighbours count as one edit, not two changes, so "-gdm" is one away from
      // "-gmd". The step goes back two rows and two columns, hence the bounds on i and j.
      if (i > 1 && j > 1 && AsciiLower(a[i - 1]) == AsciiLower(b[j - 2]) &&
          AsciiLower(a[i - 2]) == AsciiLower(b[j - 1]))
        row[j] = std::min(row[j], before[j - 2] + 1);
    }
    // After both swaps last is the row just filled and before the one above it; row gets the
    // oldest storage, which the next round overwrites.
    std::swap(before, last);
    std::swap(last, row);
  }
  // The final swap moved the finished row into last. With an empty a the loop never ran, and this
  // is still row zero, giving b's length.
  return last[b.size()];
}

// The spelling a mistyped word most likely meant: the one nearest to it, when no other is
// as near and it is close: at most two edits away, and one for every three letters typed.
const char* NearestSpelling(const std::string& word) {
  constexpr std::size_t kMostEdits = 2;
  const std::string_view typed = WithOneDash(word);
  // The dash is not counted as a letter. Three letters allow one edit and six or more allow two;
  // with fewer than three nothing is suggested, as an exact match never gets here.
  const std::size_t letters = typed.empty() ? 0 : typed.size() - 1;
  const char* nearest = nullptr;
  std::size_t nearestEdits = std::min(kMostEdits, letters / 3) + 1;  // one more than close
  bool tied = false;
  for (const OptionRow& row : kOptions)
    for (const char* spelling : {row.spelling, row.alias}) {
      // Rows without an alias hold null there.
      if (!spelling) continue;
      const std::size_t edits = EditDistance(typed, spelling);
      if (edits < nearestEdits) {
        nearest = spelling;
        nearestEdits = edits;
        // A nearer spelling makes an earlier tie meaningless.
        tied = false;
      } else if (edits == nearestEdits) {
        // For "-re7" the spellings "-re5", "-re6", "-re0" and "-rev" are all one edit away, so
        // none is offered. A tie noted before any spelling was close enough does no harm, as
        // nearest is still null then.
        tied = true;
      }
    }
  return tied ? nullptr : nearest;
}

// Reads the number of workers the option asks for: digits only, as a count is never negative
// nor a fraction, and more than the most is taken as the most. False when it is no whole number.
bool ReadWorkerCount(const std::string& where, const std::string& option, const std::string& text, int& workers,
                     Log& log) {
  // A sign, a blank or a decimal point is refused here, so the loop below meets digits only.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
    log.Error("%s%s needs a whole number after it, not %s.\n", where.c_str(), option.c_str(),
              EscapeControlCharacters(text).c_str());
    return false;
  }
  // Held just above the most, so that no count of digits overflows.
  workers = 0;
  // With a most of 64, "999" goes 9, 65, 65: once over the most it stays over, whatever digits
  // follow.
  for (const char digit : text) workers = std::min(workers * 10 + (digit - '0'), kMostWorkers + 1);
  if (workers > kMostWorkers) {
    log.Warning("%s%s %s asks for more than %i workers; %i are used.\n", where.c_str(), option.c_str(), text.c_str(),
                kMostWorkers, kMostWorkers);
    // Too many workers is a warning, not a usage error: the option still counts, with the lowered
    // number.
    workers = kMostWorkers;
  }
  return true;
}

}  // namespace

std::span<const OptionRow> OptionTable() { return kOptions; }

// Takes the number the text starts with and ignores the rest: "17x" gives 17, and a text that
// starts with none gives 0.
int ReadDecimal(const std::string& text) { return std::atoi(text.c_str()); }

// A row with applyName gets the name and its apply is not called.
void OptionSource::ApplyTo(RunOptions& settings) const {
  for (const GivenOption& option : options)
    if (option.row->applyName)
      option.row->applyName(settings, option.name);
    else
      option.row->apply(settings, option.number);
}

void OptionSource::Echo(Log& log) const {
  if (words.empty()) return;
  std::string list;
  for (const std::string& word : words) list += (list.empty() ? "" : " ") + word;
  log.Printf("Options from %s: %s\n", EscapeControlCharacters(name).c_str(), list.c_str());
}

// Starts from the defaults, then lays the option files, the folder's record if there is one, and
// the command line over each other. With "-re6" in a file, "-re5" in the record and "-pc" on the
// command line, the result is RE5 on PC.
RunOptions OptionLayers::Apply(const OptionSource* folderRecord) const {
  RunOptions options;
  for (const OptionSource& file : files) file.ApplyTo(options);
  if (folderRecord) folderRecord->ApplyTo(options);
  // Any layer can set the game, so the check below has to wait until this last one is applied.
  commandLine.ApplyTo(options);
  // Without a game there is no table to correct extensions from.
  if (options.game == Game::None) options.extensionCorrection = false;
  return options;
}

// A bad word does not stop the scan: each one is reported, the good ones are still recorded, and
// the result is false. Null names means that plain words are errors; where is put before each
// message.
bool ScanWords(const std::vector<std::string>& words, const std::string& where, OptionSource& source,
               std::vector<std::string>* names, Log& log) {
  bool usable = true;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    // Tested before the dash check, which "--" would pass as an option. A second "--" is taken as
    // a name.
    if (!optionsEnded && word == kEndOfOptions) {
      optionsEnded = true;
      continue;
    }
    // An empty word counts as a name, and testing for it first keeps word[0] from being read on
    // one. A lone "-" goes on to the lookup and is reported as unknown.
    if (optionsEnded || word.empty() || word[0] != '-') {
      if (names) {
        names->push_back(word);
      } else {
        log.Error("%s%s is not an option; names are given on the command line.\n", where.c_str(),
                  EscapeControlCharacters(word).c_str());
        usable = false;
      }
      continue;
    }
    const OptionRow* option = FindOption(word);
    if (!option) {
      const char* nearest = NearestSpelling(word);
      log.Error("%sUnknown option %s.%s%s%s\n", where.c_str(), EscapeControlCharacters(word).c_str(),
                nearest ? " Did you mean " : "", nearest ? nearest : "", nearest ? "?" : "");
      usable = false;
      continue;
    }
    int number = 0;
    std::string name;
    // Held back until the value is accepted, so a refused option leaves nothing in the source.
    std::vector<std::string> written = {word};
    if (option->number != OptionNumber::None) {
      if (i + 1 == words.size()) {
        const char* what = option->number == OptionNumber::Name ? "name" : "number";
        log.Error("%s%s needs a %s after it.\n", where.c_str(), word.c_str(), what);
        usable = false;
        continue;
      }
      // The next word is taken whatever it looks like: "-o -x" names the output "-x", and does not
      // extract.
      const std::string& text = words[++i];
      written.push_back(text);
      if (option->number == OptionNumber::Name) {
        name = text;
      } else if (option->number == OptionNumber::Decimal) {
        number = ReadDecimal(text);
      } else if (!ReadWorkerCount(where, word, text, number, log)) {
        usable = false;
        continue;
      }
    }
    // The words are kept as typed for Echo, the option as understood for ApplyTo: "-j 100" is
    // echoed so but applied with the lowered count.
    source.words.insert(source.words.end(), written.begin(), written.end());
    source.options.push_back({option, number, name});
  }
  return usable;
}

// The options given here come from the command line alone, over the defaults; files and folder
// records join in OptionLayers::Apply. They are filled in even after a usage error, so usageError
// has to be looked at first.
ScannedArguments ScanArguments(const std::vector<std::string>& arguments, Log& log) {
  ScannedArguments scanned;
  scanned.usageError = !ScanWords(arguments, "", scanned.commandLine, &scanned.names, log);
  scanned.commandLine.ApplyTo(scanned.options);
  return scanned;
}
