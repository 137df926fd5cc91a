// What a converter gives back instead of touching files or the console: the lines it has
// to say, in order, and the files it made, which one writer puts on disk.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

#include "common/kept_edits.h"
#include "common/log.h"
#include "common/message_with_blank.h"
#include "common/portability.h"
#include "common/settings.h"

// What a writer says (after "Error: ") of a file it can't create: one text for every file a
// run writes, a converter's outputs among them.
constexpr PathMessage kCouldNotOpenForWriting = "Couldn't open %s for writing.\n";

// The run options a converter may look at, copied out of the run's settings so that a
// converter reads nothing shared.
struct ConvertOptions {
  Platform platform = Platform::Unset;
  TexVersion texVersion = TexVersion::RE6;
  bool renameConvertedTex = false;
  bool texAsPng = false;
  bool simpleGmd = false;
  // Threads that share one picture's rows; 1 when the caller converts on workers of its own.
  int workers = 1;
};
ConvertOptions ConvertOptionsOf(const RunOptions& settings);

// One resource to convert: its bytes and where its outputs go (folder\baseName + suffix;
// baseName + suffix without a folder). namePart is the part after the base name (an
// archive entry's type name or a file's extension).
struct ExportInput {
  std::string folder;
  std::string baseName;
  std::string namePart;
  const uint8_t* data = nullptr;
  std::size_t size = 0;
  ConvertOptions options;
};

// The lines a converter has to say, in order, each with its severity, for the console and
// the log.
class Diagnostics {
 public:
  struct Line {
    brindle::Severity severity;
    std::string text;  // as shown, its "Error: " or "Warning: " in it
  };
  // printf-style; Warning and Error put "Warning: " or "Error: " before the text.
  void Add(const char* format, ...) BRINDLE_PRINTF_FORMAT(2, 3);
  void Warning(const char* format, ...) BRINDLE_PRINTF_FORMAT(2, 3);
  void Error(const char* format, ...) BRINDLE_PRINTF_FORMAT(2, 3);
  const std::vector<Line>& Lines() const { return lines_; }
  // Reports the lines through the log, in order.
  void Print(Log& log) const;

 private:
  void Append(brindle::Severity severity, const char* format, std::va_list args) BRINDLE_PRINTF_FORMAT(3, 0);

  std::vector<Line> lines_;
};

enum class WrittenLine { None, Log, Console };  // where "Wrote <path>" goes

struct ConvertedFile {
  std::string suffix;
  std::vector<uint8_t> bytes;
  WrittenLine written = WrittenLine::Log;
  PathMessage failure;    // the error for the path when it can't be written (after "Error: "); none when empty
  bool optional = false;  // a failure does not stop the files after it
  bool stale = false;     // an older file of this name no longer matches: removed, not written
  // When set, the file is written under this name (made anew, a leftover of the name removed)
  // and renamed into place, each step saying its own error (failure for the temporary that
  // can't be opened); the run's temporary name otherwise.
  std::string temporaryPath;
  OnDisk onDisk = OnDisk::NotLookedAt;  // what was at its name before the write, when looked at
};

struct ConversionResult {
  Diagnostics diagnostics;           // said before any file is written
  Diagnostics whenWritten;           // said once every file is written
  std::vector<ConvertedFile> files;  // written in order; the first failure stops the rest
  std::string folder, baseName;      // where the files go
  bool makeParentFolders = false;    // the folders on the way are created first

  void Add(std::string suffix, std::vector<uint8_t> bytes, WrittenLine written, PathMessage failure);
  // The one file of an import: the resource at path, replaced by bytes.
  void Replace(const std::string& path, std::vector<uint8_t> bytes, PathMessage failure);
  std::string PathOf(const ConvertedFile& file) const { return PathFor(file.suffix); }
  std::string PathFor(const std::string& suffix) const;
};

// A file an import reads: the companion an export wrote, or the resource it patches.
struct ImportedFile {
  std::string path;
  bool present = false;  // false when it could not be read
  std::vector<uint8_t> bytes;
};

// One resource to rebuild at resourcePath from the files it is made from.
struct ImportInput {
  std::string resourcePath;
  std::vector<ImportedFile> files;  // in the order the import names them
  ConvertOptions options;
};

// Every file the import of the resource at resourcePath looks at (its companions named after
// baseName), whether it reads it or only asks whether it is there; the resource itself is
// among them only when the import reads it.
using ImportPaths = std::vector<std::string> (*)(const std::string& baseName, const std::string& resourcePath,
                                                 const ConvertOptions& options);

// Fills input.files with what the import of input.resourcePath reads, its companions named
// after baseName, from the files its ImportPaths names; false, any reason said in
// diagnostics, when there is nothing to import.
using ImportReader = bool (*)(const std::string& baseName, ImportInput& input, Diagnostics& diagnostics);

// Reads each of the paths, never through a link; one that can't be read is there as not present.
std::vector<ImportedFile> ReadImportedFiles(const std::vector<std::string>& paths);

using Exporter = ConversionResult (*)(const ExportInput& input);

// An export's empty result, its files to go where the input says.
ConversionResult ExportResultFor(const ExportInput& input);
