// Built-in tables: space-separated "extension=HASHTEXT" pairs.
#pragma once

// Each constant is one long text that LoadTable splits at single spaces, then at the first equals
// sign of each pair.
extern const char* const kDragonsDogmaTable;
extern const char* const kRevelationsTable;
extern const char* const kResidentEvilHdExtraTable;
extern const char* const kResidentEvil5Table;
extern const char* const kResidentEvil6Table;
extern const char* const kDevilMayCry4Table;
extern const char* const kLostPlanetTable;
extern const char* const kMarvelVsCapcom3Table;
