// "-tostage": rewriting the stage number in folder names and entry paths.
#pragma once
#include <string>

#include "common/settings.h"

// Overwrites the stage digits after position p, when they are all there, with the stage
// number of "-tostage" in the game's width.
void RenameStageNumber(std::string& text, std::size_t position, const RunOptions& options);
// Applies the renaming to an entry path at every "s" from position 1, when the
// entry's type takes part in stage renaming.
void RenameStageInEntryPath(std::string& path, const std::string& namePart, const RunOptions& options);
// The smallest stage number whose digits fill the stage field.
constexpr int kSmallestStageNumber = 100;
