/*
 * Overwrites the stage numbers in a path with the run's own. RenameStageInEntryPath first asks
 * TakesStageNumber whether the entry's type and folders qualify, then tries RenameStageNumber at
 * each "s", which changes nothing unless enough digits follow.
 */
#include "arc/stage.h"

#include <string_view>

#include "common/settings.h"

namespace {

bool Contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// The name part may be an extension or hash text. When it is hash text, only the two hash values
// in the list can match.
bool TakesStageNumber(const std::string& path, const std::string& namePart) {
  static constexpr std::string_view always[] = {"lot", "stq", "hkx", "lnk", "lsp", "bgm", "nav",      "ahc",     "glp",
                                                "lku", "fsm", "sce", "way", "prp", "zon", "45E867D7", "622FA3C9"};
  for (std::string_view name : always)
    if (namePart == name) return true;
  if (namePart == "sdl") return !Contains(path, "light") && !Contains(path, "effect\\sdl");
  if (namePart == "lmt") return !Contains(path, "chara") && !Contains(path, "ingame");
  if (namePart == "efl") return Contains(path, "auto");
  return false;
}

}  // namespace

void RenameStageNumber(std::string& text, std::size_t position, const RunOptions& options) {
  const bool re5 = options.game == Game::ResidentEvil5;
  const std::size_t width = re5 ? 3 : 4;
  if (text.size() < position + 1 + width) return;
  for (std::size_t i = position + 1; i <= position + width; ++i)
    if (text[i] < '0' || text[i] > '9') return;

  const std::string number = std::to_string(options.stageNumber);
  // RE6 stage numbers below 1000 keep a leading zero.
  const bool leadingZero = !re5 && options.stageNumber < 1000;
  std::string digits = leadingZero ? "0" : "";
  // With stage 200, "s0101" becomes "s0200", or "s101" becomes "s200" for Resident Evil 5. Numbers
  // below kSmallestStageNumber don't fill the field: 50 gives "050" and leaves the fourth old
  // digit standing.
  digits += number.substr(0, re5 || leadingZero ? 3 : 4);
  text.replace(position + 1, digits.size(), digits);
}

void RenameStageInEntryPath(std::string& path, const std::string& namePart, const RunOptions& options) {
  if (!TakesStageNumber(path, namePart)) return;
  // A replacement keeps the path's length, so the index stays valid throughout the scan.
  for (std::size_t i = 1; i < path.size(); ++i)
    if (path[i] == 's') RenameStageNumber(path, i, options);
}
