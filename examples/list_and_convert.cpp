// Lists an archive and converts its first texture to DDS:
//   list_and_convert ARCHIVE OUTPUT_FOLDER
#include <brindle/brindle.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace {

const char* KindName(brindle::EntryKind kind) {
  switch (kind) {
    case brindle::EntryKind::Raw:
      return "raw";
    case brindle::EntryKind::Zlib:
      return "zlib";
    case brindle::EntryKind::XMem:
      return "xmem";
  }
  return "?";
}

// Prints the library's lines as the command line would.
class ConsoleSink : public brindle::MessageSink {
 public:
  // Severity and kind are ignored, so each line goes to standard output, and no line break is
  // added.
  void Report(brindle::Severity, brindle::LineKind, std::string_view text) override { std::cout << text; }
};

bool WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  // A failed open leaves the stream failed and the write doesn't clear that, so opening needs no
  // test of its own.
  return bool(out);
}

}  // namespace

// Lists all entries, then goes through them again and stops at the first that converts as "TEX to
// DDS". Returns 0 once its files are written, 1 when opening, exporting or writing fails or no
// texture is found, and 2 for a wrong number of arguments.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: list_and_convert ARCHIVE OUTPUT_FOLDER\n";
    return 2;
  }
  ConsoleSink console;
  brindle::ReadOptions reading;
  // Every game's table, so that the entries' types are named by their extensions.
  reading.game = brindle::Game::AllExtensions;
  brindle::Result<brindle::ArcReader> reader = brindle::ArcReader::Open(argv[1], reading, &console);
  if (!reader) {
    std::cerr << reader.Error();
    return 1;
  }
  std::cout << "Version " << reader->Version() << ", " << reader->Records().size() << " entries\n";
  for (const brindle::ArcRecord& record : reader->Records())
    std::cout << record.path << "  " << record.realSize << " bytes, " << KindName(record.kind) << "\n";

  brindle::ConvertSettings settings;
  settings.platform = reader->ArchivePlatform();
  settings.switches.tex = true;
  for (const brindle::ArcRecord& record : reader->Records()) {
    brindle::Result<std::vector<uint8_t>> contents = reader->Read(record);
    // An entry that can't be read is passed over, so one bad entry doesn't end the search.
    if (!contents) continue;
    // The span must not reach past short contents: an entry of 2 bytes gives 2, an empty one none.
    const std::span<const uint8_t> firstBytes(contents->data(), std::min<std::size_t>(contents->size(), 4));
    const std::optional<brindle::FormatChoice> format =
        brindle::FindFormat(brindle::FormatPass::Extraction, record.namePart, firstBytes, settings);
    if (!format || format->name != "TEX to DDS") continue;
    // Entry paths are separated by backslashes; the DDS goes to the folder under the file's name.
    const std::string fileName = record.path.substr(record.path.find_last_of('\\') + 1);
    // A name without a dot is kept whole, as rfind then gives npos. Likewise a path without a
    // backslash is all file name, since npos + 1 is 0. "a\rock.tex" gives "rock.tex" and then
    // "rock".
    const std::string baseName = fileName.substr(0, fileName.rfind('.'));
    brindle::Result<std::vector<brindle::NamedFile>> files =
        brindle::Export(format->name, baseName, record.namePart, *contents, settings, &console);
    if (!files) {
      std::cerr << files.Error();
      return 1;
    }
    // An export may give several files; they share the base name and are told apart by suffix.
    for (const brindle::NamedFile& file : *files) {
      const std::filesystem::path path = std::filesystem::path(argv[2]) / (baseName + file.suffix);
      if (!WriteFile(path, file.bytes)) {
        std::cerr << "Couldn't write " << path.string() << "\n";
        return 1;
      }
      std::cout << "Wrote " << path.string() << "\n";
    }
    return 0;
  }
  std::cerr << "No texture in " << argv[1] << "\n";
  return 1;
}
