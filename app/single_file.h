// Single-file mode: a name given without an action option.
#pragma once
#include "archive/run_context.h"

// True when it handled the name itself; otherwise it has set the action to Extract
// or Create and the run goes on with that.
bool RunSingleFile(const RunContext& run);
