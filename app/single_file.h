// Single-file mode: a name given without an action option.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "engine/run_context.h"

// What a name given without an action is handed to: Create for no file (a folder), Extract
// for an archive, Auto for a file single-file mode converts.
Action DroppedNameAction(const std::string& name);
// Handles the name unless it is an archive or no file: gives the action the run goes on
// with then (Extract or Create), and none when it handled the name itself.
std::optional<Action> RunSingleFile(const std::string& name, const RunContext& run);

// The platform a file dropped under this name, with these first bytes, is converted for when
// the options name this one: some kinds imply their own, some default to PC.
Platform PlatformForDroppedFile(const std::string& name, const uint8_t (&magic)[4], Platform platform);
