// The entries of archives that the names after them choose.
#pragma once
#include <string>
#include <vector>

#include "arc/container.h"
#include "common/log.h"

// Patterns (see MatchesWildcard) matched against each entry's file as extraction names it
// (path.namepart), and which of them matched an entry of the archives read so far.
class EntrySelection {
 public:
  EntrySelection() = default;
  explicit EntrySelection(std::vector<std::string> patterns);

  // Whether some entries are chosen, rather than all.
  bool Chooses() const { return !patterns_.empty(); }
  // The entries of the archive's table that match a pattern, in table order; all when there
  // are no patterns.
  std::vector<ArcEntry> Select(std::vector<ArcEntry> table, const std::string& archiveName);
  // Each pattern that matched no entry of any archive: an "Error: " line naming it and them.
  void ReportUnmatched(Log& log) const;

 private:
  std::vector<std::string> patterns_;
  std::vector<bool> matched_;
  std::vector<std::string> archives_;
};
