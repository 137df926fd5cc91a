/*
 * Narrows archive tables to the entries that match the given wildcard patterns and remembers,
 * across archives, which patterns matched something. Select runs once per archive and adds to that
 * shared state; ReportUnmatched reads it, so it belongs after the last Select.
 */
#include "engine/entry_selection.h"

#include "arc/entry_paths.h"
#include "common/wildcard.h"
#include "engine/extract.h"

EntrySelection::EntrySelection(std::vector<std::string> patterns)
    : patterns_(std::move(patterns)), matched_(patterns_.size(), false) {}

std::vector<ArcEntry> EntrySelection::Select(std::vector<ArcEntry> table, const std::string& archiveName) {
  // Returning before the archive's name is noted keeps ReportUnmatched silent when there are no
  // patterns.
  if (!Chooses()) return table;
  archives_.push_back(archiveName);
  std::vector<ArcEntry> selected;
  for (ArcEntry& entry : table) {
    const std::string file = entry.path + "." + entry.namePart;
    bool chosen = false;
    // Every pattern is tried, so that each one that matches is known to.
    for (std::size_t i = 0; i < patterns_.size(); ++i)
      if (MatchesWildcard(patterns_[i], file)) chosen = matched_[i] = true;
    if (chosen) selected.push_back(std::move(entry));
  }
  return selected;
}

void EntrySelection::ReportUnmatched(Log& log) const {
  if (archives_.empty()) return;
  std::string archives = archives_[0];
  // Names are joined as in "a, b or c".
  for (std::size_t i = 1; i < archives_.size(); ++i)
    archives += (i + 1 == archives_.size() ? " or " : ", ") + archives_[i];
  for (std::size_t i = 0; i < patterns_.size(); ++i)
    if (!matched_[i])
      log.Error("No entry of %s matches %s.\n", EscapeControlCharacters(archives).c_str(),
                EscapeControlCharacters(patterns_[i]).c_str());
}
