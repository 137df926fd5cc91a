// Whole runs, as the command line makes them: extracting, listing or testing an archive and
// packing a folder. Every line goes to the sink, in the order one thread would print it.
#pragma once
#include <brindle/messages.h>
#include <brindle/options.h>

#include <string>

namespace brindle {

// The counts of the run's "Error: " and "Warning: " lines.
struct RunSummary {
  int errors = 0;
  int warnings = 0;
};

// Into the folder the options name; an archive extracted into a folder of its own gives it
// the folder's record.
RunSummary Extract(const std::string& archivePath, const ExtractOptions& options, MessageSink& sink);
// A line for each entry and a total, and the verbose listing beside the archive.
RunSummary List(const std::string& archivePath, const ReadOptions& options, MessageSink& sink);
// Every entry expanded in memory; nothing is written.
RunSummary Test(const std::string& archivePath, const ReadOptions& options, int workers, MessageSink& sink);
// The folder (or the files its order file lists) into the archive the options name.
RunSummary Pack(const std::string& folder, const PackOptions& options, MessageSink& sink);

}  // namespace brindle
