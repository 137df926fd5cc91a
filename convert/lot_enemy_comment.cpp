/*
 * Looks a type identifier up in a fixed table and appends the matching name to the caller's
 * string, scanning the table from the top and stopping at the first match.
 */
#include <cstring>

#include "convert/lot.h"

namespace {

struct EnemyName {
  const char* type;
  const char* comment;
};

// Each comment brings its own leading blank and parentheses, so it can be appended straight after
// what output already holds.
constexpr EnemyName kEnemyNames[] = {
    {"em0100", " (Goblin)"},
    {"em0102", " (Grim goblin)"},
    {"em0103", " (Goblin shaman)"},
    {"em0200", " (Wolf)"},
    {"em0201", " (Direwolf)"},
    {"em0203", " (Warg)"},
    {"em0300", " (Skeleton)"},
    {"em0400", " (Saurian)"},
    {"em0401", " (Sulfur saurian)"},
    {"em0500", " (Undead)"},
    {"em0600", " (Harpy)"},
    {"em0601", " (Snow harpy)"},
    {"em0602", " (Succubus)"},
    {"em0603", " (Gargoyle)"},
    {"em0605", " (Siren)"},
    {"em0700", " (Phantom)"},
    {"em0701", " (Phantasm)"},
    {"em0702", " (Specter)"},
    {"em0900", " (Ogre)"},
    {"em1000", " (Bandit)"},
    {"em5000", " (Cyclops)"},
    {"em5001", " (Gorecyclops)"},
    {"em5100", " (Golem)"},
    {"em5101", " (Metal golem)"},
    {"em5101_00", " (metal golem disc)"},
    {"em5200", " (Chimera)"},
    {"em5201", " (Gorechimera)"},
    {"em5300", " (Hydra)"},
    {"em5301", " (Archydra)"},
    {"em5400", " (Griffin)"},
    {"em5401", " (Cockatrice)"},
    {"em5500", " (Evil eye)"},
    {"em5501", " (Vile eye)"},
    {"em5800", " (Dragon)"},
    {"em5900", " (Drake)"},
    {"em5901", " (Wyrm)"},
    {"em5902", " (Wyvern)"},
    {"em6000", " (Wight)"},
    {"em6001", " (Lich)"},
    {"em7000", " (Daimon)"},
};

}  // namespace

void WriteEnemyComment(const std::string& typeName, std::string& output) {
  // The whole identifier must match, case included: em5101_00 gets its own entry, not that of
  // em5101, and em0101, which is not listed, leaves output unchanged.
  for (const EnemyName& enemy : kEnemyNames)
    if (typeName == enemy.type) {
      output += enemy.comment;
      return;
    }
}
