// The file-order text file: one "path.namepart" line per entry, CR LF ended.
#pragma once
#include <cstdio>
#include <string>

#include "engine/file_list.h"

void AppendFileOrderLine(std::string& lines, const std::string& path, const std::string& namePart);

// The file order, made under its temporary name before anything is extracted, so that a name
// it can't have stops the run first; it replaces an old file only once extraction is done.
class FileOrderOutput {
 public:
  explicit FileOrderOutput(std::string path);
  FileOrderOutput(const FileOrderOutput&) = delete;
  FileOrderOutput& operator=(const FileOrderOutput&) = delete;
  ~FileOrderOutput() { Discard(); }

  bool IsOpen() const { return file_ != nullptr; }
  const std::string& Path() const { return path_; }
  // Writes the lines and puts the file in place; false, an old file as it was, on failure.
  bool Finish(const std::string& lines);
  // Removes the temporary file, leaving an old file as it was.
  void Discard();

 private:
  std::string path_;
  std::FILE* file_ = nullptr;
};
// The files the lines name inside the pack folder, in line order.
FileList ReadFileOrderList(std::FILE* stream, const std::string& packFolder, Log& log);
