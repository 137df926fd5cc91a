// The one writer of what converters give: their lines printed in order, their files put
// in place under temporary names.
#pragma once
#include "common/conversion_output.h"
#include "common/kept_edits.h"
#include "common/log.h"

// Runs the export and writes what it gives; true when it wrote a file and none failed.
bool ExportAndWrite(Exporter exporter, const ExportInput& input, Log& log);

// Looks at the name of each of the files (LookAtDisk).
void LookAtDisk(ConversionResult& result);

// Prints the diagnostics, then writes each file beside its final name and renames it into
// place, then prints the lines for a complete write. True when every file that was not
// optional was written. With kept, a file is written only when its fate, by what was found at
// its name, is to be written; a file left as it is gets its line as if written.
bool WriteConversion(const ConversionResult& result, Log& log, KeptEdits* kept = nullptr);
