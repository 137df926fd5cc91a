#include "common/conversion_output.h"

#include <cstdarg>

#include "common/fs.h"
#include "common/log.h"
#include "common/text.h"

ConvertOptions ConvertOptionsOf(const RunSettingsRecord& settings) {
  ConvertOptions options;
  options.platform = settings.platform;
  options.texVersion = settings.texVersion;
  options.renameConvertedTex = settings.renameConvertedTex;
  options.simpleGmd = settings.simpleGmd;
  return options;
}

void Diagnostics::Add(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  lines_.push_back(FormatTextList(format, args));
  va_end(args);
}

void Diagnostics::Print() const {
  for (const std::string& line : lines_) LogPrintf("%s", line.c_str());
}

void ConversionResult::Add(std::string suffix, std::vector<uint8_t> bytes, WrittenLine written, const char* failure) {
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

bool WriteConversion(const ConversionResult& result) {
  result.diagnostics.Print();
  for (const ConvertedFile& file : result.files) {
    const std::string path = result.PathOf(file);
    if (file.stale) {
      RemoveFile(path);
      continue;
    }
    if (result.makeParentFolders) MakeParentFolders(path);
    if (!ReplaceFileContents(path, file.bytes)) {
      if (file.failure) LogPrintf(file.failure, path.c_str());
      if (file.optional) continue;
      return false;
    }
    if (file.written == WrittenLine::Log) LogPrintf("Wrote %s\n", path.c_str());
    if (file.written == WrittenLine::Console) ConsolePrintf("Wrote %s\n", path.c_str());
  }
  result.whenWritten.Print();
  return true;
}

bool ExportAndWrite(Exporter exporter, const ExportInput& input) {
  const ConversionResult result = exporter(input);
  if (!WriteConversion(result)) return false;
  for (const ConvertedFile& file : result.files)
    if (!file.stale) return true;
  return false;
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
    files[i].present = ReadWholeFile(paths[i], files[i].bytes);
  }
  return files;
}

void ConversionResult::Replace(const std::string& path, std::vector<uint8_t> bytes, const char* failure) {
  folder.clear();
  baseName = path;
  Add("", std::move(bytes), WrittenLine::None, failure);
}
