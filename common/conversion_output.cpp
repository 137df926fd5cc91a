/*
 * Gathers in memory what a conversion has to say and the files it made, so that nothing here
 * writes a converted file to disk. Messages are formatted as they are added and reach a log only
 * in Print; files are queued by Add and get their full names from PathFor. For imports it also
 * reads the input files up front.
 */
#include "common/conversion_output.h"

#include <cstdarg>

#include "common/fs.h"
#include "common/text.h"

// workers is not taken from the settings: it stays 1 unless the caller raises it.
ConvertOptions ConvertOptionsOf(const RunOptions& settings) {
  ConvertOptions options;
  options.platform = settings.platform;
  options.texVersion = settings.texVersion;
  options.renameConvertedTex = settings.renameConvertedTex;
  options.texAsPng = settings.texAsPng;
  options.simpleGmd = settings.simpleGmd;
  return options;
}

void Diagnostics::Append(brindle::Severity severity, const char* format, std::va_list args) {
  lines_.push_back({severity, SeverityPrefix(severity) + FormatTextList(format, args)});
}

void Diagnostics::Add(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  Append(brindle::Severity::Info, format, args);
  va_end(args);
}

void Diagnostics::Warning(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  Append(brindle::Severity::Warning, format, args);
  va_end(args);
}

void Diagnostics::Error(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  Append(brindle::Severity::Error, format, args);
  va_end(args);
}

void Diagnostics::Print(Log& log) const {
  for (const Line& line : lines_) log.Report(line.severity, brindle::LineKind::Message, line.text);
}

// optional, stale, temporaryPath and onDisk keep their defaults; a caller that needs others sets
// them on the queued file.
void ConversionResult::Add(std::string suffix, std::vector<uint8_t> bytes, WrittenLine written, PathMessage failure) {
  ConvertedFile file;
  file.suffix = std::move(suffix);
  file.bytes = std::move(bytes);
  file.written = written;
  file.failure = failure;
  files.push_back(std::move(file));
}

std::string ConversionResult::PathFor(const std::string& suffix) const {
  return folder.empty() ? baseName + suffix : folder + "\\" + baseName + suffix;
}

ConversionResult ExportResultFor(const ExportInput& input) {
  ConversionResult result;
  result.folder = input.folder;
  result.baseName = input.baseName;
  return result;
}

std::vector<ImportedFile> ReadImportedFiles(const std::vector<std::string>& paths) {
  std::vector<ImportedFile> files(paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    files[i].path = paths[i];
    // An unreadable path keeps its slot, so files[i] always belongs to paths[i].
    files[i].present = ReadWholeFile(paths[i], files[i].bytes, Links::Refuse);
  }
  return files;
}

void ConversionResult::Replace(const std::string& path, std::vector<uint8_t> bytes, PathMessage failure) {
  // PathFor must now give path itself: with a folder "x" left set, "x\a.tex" would become
  // "x\x\a.tex".
  folder.clear();
  baseName = path;
  Add("", std::move(bytes), WrittenLine::None, failure);
}
