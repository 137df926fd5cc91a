// What a caller chooses for a run, layer by layer: the archive a pack or a writer makes,
// packing, extraction and the conversions on the way.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace brindle {

enum class Platform { Unset, Pc, Xbox, Ps3, ThreeDs };
enum class CompressionKind { Unset, XMem, Zlib };
enum class TexVersion { RE5, RE6, DMC4SE };
enum class Game {
  None,
  DragonsDogma,
  ResidentEvilHd,
  ResidentEvil0,
  ResidentEvil5,
  ResidentEvil6,
  Revelations,
  Revelations2,
  DevilMayCry4,
  DevilMayCry4Se,
  LostPlanet,
  MarvelVsCapcom3,
  AllExtensions,
};

// The archive written: its platform (which must be named), the kind of its compressed
// streams (Unset: the platform's own) and the version its header states.
struct ArchiveTarget {
  Platform platform = Platform::Unset;
  CompressionKind compression = CompressionKind::Unset;
  int32_t version = 17;
};

// Which resources are turned into editable files when extracting, and back when packing.
struct ConversionSwitches {
  bool tex = false;
  bool pla = false;
  bool gmd = false;
  bool xfs = false;
  bool lot = false;
  bool mod = false;
  TexVersion texVersion = TexVersion::RE6;
  bool simpleGmd = false;
  bool renameConvertedTex = false;
  bool texAsPng = false;  // textures to PNG and back, not DDS or TGA
};

struct PackOptions {
  ArchiveTarget target;
  Game game = Game::None;  // the type table the files' extensions are looked up in
  bool compress = true;
  bool alwaysCompress = false;  // keep a stream even when it is no smaller than its file
  // An archive of the name being replaced gives its stored data to files that did not change.
  bool keepUnchangedData = true;
  std::string fileOrderPath;  // the files to pack, in order; empty: the whole folder
  std::string archivePath;    // empty: the folder's name and ".arc"
  ConversionSwitches conversions;
  int workers = 0;  // 0: one per core
};

// The free bytes an extraction into the folder may take; nothing for the disk's own figure.
using FreeSpaceFunction = std::function<std::optional<uint64_t>(const std::string& folder)>;

// How an archive is read; Unset and None: as its header and streams show.
struct ReadOptions {
  Platform platform = Platform::Unset;
  CompressionKind compression = CompressionKind::Unset;
  Game game = Game::None;  // the type table that names the entries' extensions
  bool extensionCorrection = true;
  bool alwaysCompressed = false;  // no entry is taken to be stored as is
  bool renameStage = false;       // stage numbers in entry paths become stageNumber
  int32_t stageNumber = 0;
};

struct ExtractOptions {
  ReadOptions reading;
  bool intoArchiveFolder = true;      // a folder named after the archive, else beside it
  std::string outputFolder;           // empty: as intoArchiveFolder says
  std::vector<std::string> patterns;  // the entries to extract; empty: every one
  bool writeFileOrder = false;        // the archive's name and ".txt"
  bool overwriteEdits = false;        // write over files that differ from what is extracted
  ConversionSwitches conversions;
  int workers = 0;              // 0: one per core
  FreeSpaceFunction freeSpace;  // empty: the disk's own figure
};

}  // namespace brindle
