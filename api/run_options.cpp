/*
 * Turns the public option structs into the engine's RunOptions, with an overload of RunOptionsFor
 * for each kind of call. They start from default RunOptions, directly or through another overload,
 * and set just the fields their layer knows, so the rest keep the engine's defaults.
 * ExtractionOptions builds on options passed in instead, which lets an open reader keep the
 * settings it was opened with.
 */
#include "api/run_options.h"

#include "engine/extract.h"

namespace {

// Overwrites the fields with false as well as true, so it replaces earlier switches rather than
// adding to them.
void ApplySwitches(const brindle::ConversionSwitches& switches, RunOptions& options) {
  options.convertTex = switches.tex;
  options.convertPla = switches.pla;
  options.convertGmd = switches.gmd;
  options.convertXfs = switches.xfs;
  options.convertLot = switches.lot;
  options.convertMod = switches.mod;
  options.texVersion = switches.texVersion;
  options.simpleGmd = switches.simpleGmd;
  options.renameConvertedTex = switches.renameConvertedTex;
  options.texAsPng = switches.texAsPng;
}

void ApplyTarget(const brindle::ArchiveTarget& target, RunOptions& options) {
  options.platform = target.platform;
  options.compressionKind = target.compression;
  options.compressionKindGiven = target.compression != CompressionKind::Unset;
  options.archiveVersion = target.version;
  // Unlike the compression kind, the version isn't compared with an unset value here: it counts as
  // given whatever it is.
  options.archiveVersionGiven = true;
}

}  // namespace

RunOptions RunOptionsFor(const brindle::ReadOptions& reading) {
  RunOptions options;
  options.platform = reading.platform;
  options.compressionKind = reading.compression;
  options.compressionKindGiven = reading.compression != CompressionKind::Unset;
  options.game = reading.game;
  options.extensionCorrection = reading.extensionCorrection;
  options.alwaysCompress = reading.alwaysCompressed;
  options.renameStage = reading.renameStage;
  options.stageNumber = reading.stageNumber;
  return options;
}

RunOptions RunOptionsFor(const brindle::ExtractOptions& extraction, const std::string& archivePath) {
  // The reading layer goes in first as the base, and the extraction's own fields are written over
  // it.
  return ExtractionOptions(extraction, archivePath, RunOptionsFor(extraction.reading));
}

RunOptions ExtractionOptions(const brindle::ExtractOptions& extraction, const std::string& archivePath,
                             RunOptions options) {
  options.action = Action::Extract;
  options.archiveName = archivePath;
  options.extractIntoArchiveFolder = extraction.intoArchiveFolder;
  options.outputName = extraction.outputFolder;
  options.useFileOrderText = extraction.writeFileOrder;
  // For a.arc this is a.arc.txt. Without the switch the path in the options passed in stays.
  if (extraction.writeFileOrder) options.fileOrderPath = archivePath + ".txt";
  options.overwriteEdits = extraction.overwriteEdits;
  options.workers = extraction.workers;
  ApplySwitches(extraction.conversions, options);
  return options;
}

RunOptions RunOptionsFor(const brindle::PackOptions& packing, const std::string& folder) {
  RunOptions options;
  options.action = Action::Create;
  ApplyTarget(packing.target, options);
  options.game = packing.game;
  options.compress = packing.compress;
  options.alwaysCompress = packing.alwaysCompress;
  options.keepUnchangedData = packing.keepUnchangedData;
  // There is no separate switch in this layer: a path that isn't empty is what turns the file
  // order on.
  options.useFileOrderText = !packing.fileOrderPath.empty();
  options.fileOrderPath = packing.fileOrderPath;
  options.packFolderName = folder;
  options.outputName = packing.archivePath;
  options.workers = packing.workers;
  ApplySwitches(packing.conversions, options);
  return options;
}

RunOptions RunOptionsFor(Platform platform, const brindle::ConversionSwitches& switches) {
  RunOptions options;
  options.platform = platform;
  ApplySwitches(switches, options);
  return options;
}

ConvertOptions ConvertOptionsFor(Platform platform, const brindle::ConversionSwitches& switches) {
  return ConvertOptionsOf(RunOptionsFor(platform, switches));
}

void LoadTypes(Game game, TypeRegistry& types, Log& log) {
  // Returning here leaves the registry as it was and prints nothing.
  if (game == Game::None) return;
  types.Load(game, log);
}
