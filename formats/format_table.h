// The resource formats brindle converts, one row each: when the row applies, its export,
// its import and its closing counter line. The extraction pass, the packing pass and
// single-file mode all choose from this table; a new format is a converter file in
// convert/ or texture/ and one row here.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/conversion_output.h"
#include "common/settings.h"

enum class ConversionPass { Extraction, Packing, SingleFile };

// What a row's choice depends on. namePart is an entry's type name, the extension of a
// file to pack (after the last "." of its name) or a dropped file's extension (lower case,
// at most four characters); firstBytes are its first bytes, fewer than four when it is
// shorter.
struct FormatQuery {
  ConversionPass pass = ConversionPass::Extraction;
  std::string namePart;
  const uint8_t* firstBytes = nullptr;
  std::size_t firstBytesSize = 0;
  Platform platform = Platform::Unset;
  const RunOptions* settings = nullptr;  // the conversion switches
  // The first bytes are not read yet: a row that looks at them takes them to match, so that
  // a file no row could take is never opened.
  bool anyFirstBytes = false;
};

enum class FormatUse { None, Export, Import };

// What single-file mode knows of a dropped file before it chooses a row: its extension (lower
// case, at most four characters), its first four bytes (zeros when it is shorter), and its
// contents once a row has asked for them.
struct DroppedFacts {
  std::string_view extension;
  const uint8_t* magic = nullptr;
  std::string_view contents;
};

// A row's rules for files dropped on the program, each null where the row has none.
struct DroppedFileRules {
  // The file is read whole before the row is chosen (a text is known by what it says).
  bool (*readsWhole)(const DroppedFacts& file) = nullptr;
  // The platform the file is converted for, when it is of this row's kinds.
  std::optional<Platform> (*platform)(const DroppedFacts& file, Platform given) = nullptr;
  // When no row has a use for a file of this row's kinds: the error said ("" for none);
  // nullptr for a file of other kinds.
  const char* (*refusal)(const DroppedFacts& file) = nullptr;
};

// A row's import: what it reads, every file that reading looks at, and the rebuild.
struct FormatImport {
  ImportReader read = nullptr;
  ImportPaths paths = nullptr;
  ConversionResult (*rebuild)(const ImportInput& input) = nullptr;
};

struct FormatRow {
  const char* name;
  FormatUse (*use)(const FormatQuery& query);
  ConversionResult (*exportFiles)(const ExportInput& input) = nullptr;  // null when the row has no export
  FormatImport import = {};                                             // all null when the row has no import
  const char* resourceSuffix = "";             // a dropped companion's resource: its base name and this
  const char* singleFileFolder = "";           // where a dropped resource's export goes ("" beside it)
  CountMessage counterLine = {};               // "%i ..." after packing, when the import succeeded at least once
  Platform counterPlatform = Platform::Unset;  // the counter line is printed only on this platform; Unset: any
  DroppedFileRules dropped = {};
};

const std::vector<FormatRow>& FormatTable();

// The first row with a use for the query, or null.
const FormatRow* FindFormat(const FormatQuery& query, FormatUse& use);

// The dropped file is read whole before a row is chosen.
bool ReadsDroppedFileWhole(const DroppedFacts& file);
// The platform a dropped file is converted for: the first row whose kinds it is of says it,
// else the one given.
Platform DroppedFilePlatform(const DroppedFacts& file, Platform given);
// The error said of a dropped file no row has a use for ("" for none).
const char* DroppedFileRefusal(const DroppedFacts& file);

// Whether some row may import a file of this extension in the packing pass, whatever its
// first bytes.
bool MayImportWhenPacking(const std::string& extension, Platform platform, const RunOptions& settings);

// An import read and rebuilt in memory, not yet written.
struct PreparedImport {
  Diagnostics readLines;  // what the reading said, printed before the rebuild's lines
  bool read = false;      // false when there was nothing to import
  ConversionResult result;
};

// Reads what the row's import needs for the resource at resourcePath (its companions named
// after baseName) and rebuilds the resource, touching nothing shared: workers may run it
// side by side. Fills out as it goes, so that what was said is kept if it throws.
void PrepareImport(const FormatRow& row, const std::string& baseName, const std::string& resourcePath,
                   const ConvertOptions& options, PreparedImport& out);

// Prints the import's lines and writes the rebuilt resource; true when it was rewritten.
bool WritePreparedImport(const PreparedImport& prepared, Log& log);

// Both halves at once.
bool ImportWithRow(const FormatRow& row, const std::string& baseName, const std::string& resourcePath,
                   const ConvertOptions& options, Log& log);

// Successful imports per row of FormatTable, in its order.
using ConversionCounters = std::vector<int>;
void PrintConversionCounts(const ConversionCounters& counts, Platform platform, Log& log);
