// The public option layers as the engine's run options.
#pragma once
#include <brindle/options.h>

#include <string>

#include "arc/registry.h"
#include "common/conversion_output.h"
#include "common/log.h"
#include "common/settings.h"

RunOptions RunOptionsFor(const brindle::ReadOptions& options);
// For an extraction of the archive, the free space asked of the options' function.
RunOptions RunOptionsFor(const brindle::ExtractOptions& options, const std::string& archivePath);
// The same over the options an archive was read with, whose reading layer is kept.
RunOptions ExtractionOptions(const brindle::ExtractOptions& extraction, const std::string& archivePath,
                             RunOptions options);
RunOptions RunOptionsFor(const brindle::PackOptions& options, const std::string& folder);
// Options with nothing set but the platform and the conversion switches.
RunOptions RunOptionsFor(Platform platform, const brindle::ConversionSwitches& switches);
ConvertOptions ConvertOptionsFor(Platform platform, const brindle::ConversionSwitches& switches);

// Loads the game's type table, printing what the command line prints for it.
void LoadTypes(Game game, TypeRegistry& types, Log& log);
