/*
 * Brings the files of a finished conversion to disk, each being kept, removed or written. When
 * kept is given, LookAtDisk has to run first, since it fills the onDisk state that WriteConversion
 * asks KeptEdits about. Writing goes either straight to the path or through a named temporary that
 * is then put in its place. The conversion's own messages are printed before the first file is
 * touched, and whenWritten only after the last.
 */
#include "formats/conversion_writer.h"

#include "common/fs.h"

namespace {

// The bytes are complete in the temporary before path is touched, so a failed write leaves the old
// file whole.
bool WriteThroughNamedTemporary(const ConvertedFile& file, const std::string& path, Log& log) {
  const std::string& temporary = file.temporaryPath;
  std::FILE* output = CreateReplacingLeftover(temporary);
  if (!output) {
    if (file.failure) log.Error("%s", file.failure.Fill(temporary).c_str());
    return false;
  }
  if (!WriteAndClose(output, file.bytes.data(), file.bytes.size())) {
    RemoveFile(temporary);
    log.Error("Could not write %s. %s is left as it was.\n", temporary.c_str(), path.c_str());
    return false;
  }
  if (!PutInPlace(temporary, path)) {
    log.Error("Could not replace %s with %s. It is left as it was.\n", path.c_str(), temporary.c_str());
    return false;
  }
  return true;
}

// A link would be written through, a FIFO or device would take the bytes elsewhere or block.
bool RefusedName(const std::string& path, Log& log) {
  const PathKind kind = KindOfPath(path);
  if (kind == PathKind::Link)
    log.Error("Couldn't write %s: a link has its name, which would be written through.\n", path.c_str());
  else if (kind == PathKind::Other)
    log.Error("Couldn't write %s: something that is not a plain file has its name.\n", path.c_str());
  return kind == PathKind::Link || kind == PathKind::Other;
}

bool WriteConvertedFile(const ConvertedFile& file, const std::string& path, Log& log) {
  if (RefusedName(path, log)) return false;
  if (!file.temporaryPath.empty()) return WriteThroughNamedTemporary(file, path, log);
  if (ReplaceFileContents(path, file.bytes)) return true;
  if (file.failure) log.Error("%s", file.failure.Fill(path).c_str());
  return false;
}

}  // namespace

void LookAtDisk(ConversionResult& result) {
  for (ConvertedFile& file : result.files) {
    const std::string path = result.PathOf(file);
    // A stale file is due to be removed, so there are no new bytes to compare it with.
    file.onDisk = file.stale ? LookAtDiskForRemoval(path) : LookAtDisk(path, file.bytes.data(), file.bytes.size());
  }
}

bool WriteConversion(const ConversionResult& result, Log& log, KeptEdits* kept) {
  result.diagnostics.Print(log);
  for (const ConvertedFile& file : result.files) {
    const std::string path = result.PathOf(file);
    const FileFate fate = kept ? kept->FateOf(file.onDisk) : FileFate::Write;
    if (fate == FileFate::Keep) {
      kept->Keep(path, log);
      continue;
    }
    if (file.stale) {
      RemoveFile(path);
      continue;
    }
    // A fate other than Keep and Write leaves the disk alone but still reaches the "Wrote" lines
    // below.
    if (fate == FileFate::Write) {
      if (result.makeParentFolders) MakeParentFolders(path);
      if (!WriteConvertedFile(file, path, log)) {
        // An optional file that fails only loses its "Wrote" line. Any other failure stops here:
        // files already written stay, and later ones aren't touched.
        if (file.optional) continue;
        return false;
      }
    }
    if (file.written == WrittenLine::Log) log.Printf("Wrote %s\n", path.c_str());
    if (file.written == WrittenLine::Console) log.ConsolePrintf("Wrote %s\n", path.c_str());
  }
  result.whenWritten.Print(log);
  return true;
}

bool ExportAndWrite(Exporter exporter, const ExportInput& input, Log& log) {
  const ConversionResult result = exporter(input);
  if (!WriteConversion(result, log)) return false;
  // A result with no files, or with stale ones alone, counts as nothing exported, although the
  // removals have been made.
  for (const ConvertedFile& file : result.files)
    if (!file.stale) return true;
  return false;
}
