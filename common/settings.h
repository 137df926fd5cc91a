// The run's options: the value the command line gives, read by every step of the run.
#pragma once
#include <brindle/options.h>

#include <cstdint>
#include <optional>
#include <string>

enum class Action { Extract, Create, List, Test, Help, Version, Auto };
using brindle::CompressionKind;
using brindle::Game;
using brindle::Platform;
using brindle::TexVersion;

// The three name buffers hold 2600 bytes: at most this many characters.
constexpr std::size_t kMaxNameLength = 2599;
// Paths built for files are limited to this many characters.
constexpr std::size_t kMaxPathLength = 259;

struct RunOptions {
  Action action = Action::Auto;
  Platform platform = Platform::Unset;
  Game game = Game::None;
  CompressionKind compressionKind = CompressionKind::Unset;
  // "-zlib" or "-xmem" chose the kind after the last platform option did.
  bool compressionKindGiven = false;
  bool extensionCorrection = true;
  bool compress = true;
  bool alwaysCompress = false;
  // Packing over an archive keeps the stored data of entries whose files did not change.
  bool keepUnchangedData = true;
  bool useFileOrderText = false;
  bool convertTex = false;
  bool convertPla = false;
  bool convertGmd = false;
  bool convertXfs = false;
  bool convertLot = false;
  bool convertMod = false;
  TexVersion texVersion = TexVersion::RE6;
  bool simpleGmd = false;
  bool renameConvertedTex = false;
  bool texAsPng = false;  // "-png": textures are exported to PNG and imported from it
  int32_t archiveVersion = 17;
  bool archiveVersionGiven = false;  // by "-v", not left to the archive being replaced
  bool renameStage = false;
  int32_t stageNumber = 0;
  bool extractIntoArchiveFolder = true;
  bool xmemMagic = true;
  // Extraction and single-file mode write over files that differ from what they would write.
  bool overwriteEdits = false;
  int workers = 0;          // "-j": entries packed or extracted at once; 0 for one per core
  bool quiet = false;       // "-q": the console shows only warnings, errors and closing lines
  bool listAsJson = false;  // "-json": "-l" prints the archive as JSON on standard output
  std::string archiveName;
  std::string fileOrderPath;
  std::string packFolderName;
  // "-o": the folder an extraction writes into, or the archive a pack writes; empty for the
  // name the archive or folder gives.
  std::string outputName;

  bool operator==(const RunOptions&) const = default;
};

// Little-endian for Pc (and ThreeDs containers), big-endian for the consoles.
inline bool IsBigEndianPlatform(Platform platform) { return platform == Platform::Xbox || platform == Platform::Ps3; }
