// The public library: reading and writing archives, whole runs, the converters and the
// XMem codec, as a program using brindle sees them.
#include <brindle/brindle.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <thread>

#include "tests/archive_builder.h"
#include "tests/run_command.h"
#include "tests/test_support.h"
#include "tests/tex_builder.h"

namespace fs = std::filesystem;

namespace {

// Every line's text, or the failure when there was one.
std::string ErrorsOf(const brindle::CollectingSink& sink) {
  // Only lines of error severity are joined, in the sink's order; an empty string means that none
  // was reported.
  std::string errors;
  for (const brindle::CollectingSink::Line& line : sink.Lines())
    if (line.severity == brindle::Severity::Error) errors += line.text;
  return errors;
}

// Gives the bytes an entry of this kind holds in the archive: a zlib stream, the content itself,
// or an XMem stream.
std::vector<uint8_t> Stored(const std::vector<uint8_t>& content, brindle::EntryKind kind) {
  if (kind == brindle::EntryKind::Zlib) return ZlibCompress(content);
  if (kind == brindle::EntryKind::Raw) return content;
  // The window archives' streams are made with.
  brindle::Result<std::vector<uint8_t>> stream = brindle::XMemCompress(content, 32768);
  // ASSERT can't be used in a function that returns a value, so a failure is recorded here and an
  // empty stream returned.
  EXPECT_TRUE(stream.Ok()) << stream.Error();
  return stream.Ok() ? *stream : std::vector<uint8_t>();
}

// One platform's archive as the tests build it, and what the reader is expected to find out about
// it.
struct PlatformCase {
  brindle::Platform platform;
  bool bigEndian;
  brindle::EntryKind compressed;  // how the platform's compressed entries are stored
  const char* shown;              // the header check's line
};

// The order matters: ExtractsTheChosenEntriesAsExtractDoes takes the PS3 case by its index, 1.
const PlatformCase kPlatforms[] = {
    {brindle::Platform::Pc, false, brindle::EntryKind::Zlib, "Little endian ARC detected.\n"},
    {brindle::Platform::Ps3, true, brindle::EntryKind::Zlib, "Big endian ARC with zlib streams: PS3.\n"},
    {brindle::Platform::Xbox, true, brindle::EntryKind::XMem, "Big endian ARC with XMem streams: Xbox.\n"},
};

// Three entries: one compressed as the platform stores it, one raw, one empty.
std::vector<TestEntry> EntriesFor(const PlatformCase& c) {
  const std::vector<uint8_t> text = Bytes(std::string(3000, 'a') + "the end");
  // The text is 3007 bytes, 3000 of them the same letter. Its type hash is expected to show up as
  // the extension 241F5DEB, since these tests name no game.
  TestEntry packed{"message\\greet", 0x241F5DEB, text, true, Stored(text, c.compressed)};
  return {packed, {"noise", 0x00000001, RandomBytes(500, 3), false}, {"empty", 0x00000002, {}, false}};
}

}  // namespace

// For each platform, checks the records of an opened archive, then compares every entry read
// through the Reader with the file that a whole extraction writes for it.
TEST(Reader, RecordsAndContentsAreWhatExtractionWrites) {
  for (const PlatformCase& c : kPlatforms) {
    ScratchFolder scratch;
    const std::vector<uint8_t> archive = BuildArchive(EntriesFor(c), c.bigEndian);
    brindle::CollectingSink sink;
    brindle::ReadOptions reading;
    // Only PC is named. The big endian cases leave the platform unset, so the reader has to tell
    // PS3 from Xbox by the streams, as the expected line says.
    reading.platform = c.platform == brindle::Platform::Pc ? brindle::Platform::Pc : brindle::Platform::Unset;
    brindle::Result<brindle::ArcReader> reader = brindle::ArcReader::Open(archive, reading, &sink);
    ASSERT_TRUE(reader.Ok()) << reader.Error();
    EXPECT_TRUE(Contains(sink.Text(), c.shown)) << sink.Text();
    EXPECT_EQ(reader->ArchivePlatform(), c.platform);
    EXPECT_EQ(reader->Version(), 7u);
    // ASSERT, because the lines below index into the records and would run past the end of a
    // shorter list.
    ASSERT_EQ(reader->Records().size(), 3u);
    const brindle::ArcRecord& packed = reader->Records()[0];
    EXPECT_EQ(packed.path, "message\\greet.241F5DEB");
    EXPECT_EQ(packed.namePart, "241F5DEB");
    EXPECT_EQ(packed.kind, c.compressed);
    EXPECT_EQ(reader->Records()[1].kind, brindle::EntryKind::Raw);

    // The same bytes go to disk, because Extract takes a path while the reader above was opened on
    // memory.
    WriteBytes("a.arc", archive);
    brindle::CollectingSink extraction;
    brindle::ExtractOptions options;
    options.reading = reading;
    EXPECT_EQ(brindle::Extract("a.arc", options, extraction).errors, 0) << extraction.Text();
    for (const brindle::ArcRecord& record : reader->Records()) {
      std::string file = "a/" + record.path;
      // Records separate folders with backslashes; the path on disk needs forward slashes.
      std::replace(file.begin(), file.end(), '\\', '/');
      brindle::Result<std::vector<uint8_t>> read = reader->Read(record);
      ASSERT_TRUE(read.Ok()) << read.Error();
      EXPECT_EQ(*read, ReadBytes(file)) << record.path;
    }
    // Checked after the reads, so it covers error lines from opening and from every Read.
    EXPECT_EQ(ErrorsOf(sink), "");
  }
}

// The files below a folder, each with its bytes.
std::map<std::string, std::vector<uint8_t>> FilesBelow(const fs::path& folder) {
  // Keys are paths relative to the folder, with forward slashes, so the maps of two folders can be
  // compared directly.
  std::map<std::string, std::vector<uint8_t>> files;
  for (const fs::directory_entry& item : fs::recursive_directory_iterator(folder))
    if (item.is_regular_file()) files[fs::relative(item.path(), folder).generic_string()] = ReadBytes(item.path());
  return files;
}

// Runs the same options through the whole-run Extract and through a Reader opened on bytes, and
// expects the same files from both.
TEST(Reader, ExtractsTheChosenEntriesAsExtractDoes) {
  ScratchFolder scratch;
  const PlatformCase& ps3 = kPlatforms[1];
  const std::vector<uint8_t> archive = BuildArchive(EntriesFor(ps3), ps3.bigEndian);
  WriteBytes("a.arc", archive);
  brindle::ExtractOptions options;
  // The first pattern matches message\greet and the second matches noise; the entry named empty
  // matches neither, which leaves two files.
  options.patterns = {"message\\*", "n*"};
  options.outputFolder = "whole";
  brindle::CollectingSink whole;
  EXPECT_EQ(brindle::Extract("a.arc", options, whole).errors, 0) << whole.Text();

  brindle::CollectingSink sink;
  const brindle::Result<brindle::ArcReader> reader = brindle::ArcReader::Open(archive, {}, &sink);
  ASSERT_TRUE(reader.Ok()) << reader.Error();
  options.outputFolder = "mine";
  EXPECT_EQ(reader->Extract(options).errors, 0) << sink.Text();
  // The same files, but no folder record: there is no archive file it could describe.
  std::map<std::string, std::vector<uint8_t>> extracted = FilesBelow("whole");
  // erase gives the number of keys removed, so this both requires the record in the whole run's
  // folder and takes it out before the comparison.
  EXPECT_EQ(extracted.erase(".brindle"), 1u);
  EXPECT_EQ(extracted.size(), 2u);
  EXPECT_EQ(FilesBelow("mine"), extracted);

  // With bytes there is no archive path to derive a folder from, so an empty output folder has to
  // be an error.
  options.outputFolder.clear();
  EXPECT_EQ(reader->Extract(options).errors, 1);
  EXPECT_TRUE(Contains(sink.Text(), "Error: An archive given as bytes needs an output folder")) << sink.Text();
}

// Checks that opening from bytes, opening from a path and the command line report the same error
// for the same bad input.
TEST(Reader, BadArchivesGiveTheCommandLinesErrors) {
  ScratchFolder scratch;
  std::vector<uint8_t> cut = BuildArchive({{"a", 1, Bytes("data"), false}}, false);
  // Keeps only the first six bytes of a valid archive, so the file ends almost at once.
  cut.resize(6);
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"not.arc", Bytes("PNG image, not an archive")},
      {"cut.arc", cut},
  };
  for (const auto& c : cases) {
    WriteBytes(c.name, c.bytes);
    const CommandResult command = RunCommand({"-x", "-pc", c.name});
    brindle::ReadOptions reading;
    reading.platform = brindle::Platform::Pc;
    const brindle::Result<brindle::ArcReader> fromBytes = brindle::ArcReader::Open(c.bytes, reading);
    const brindle::Result<brindle::ArcReader> fromPath = brindle::ArcReader::Open(std::string(c.name), reading);
    ASSERT_FALSE(fromBytes.Ok()) << c.name;
    ASSERT_FALSE(fromPath.Ok()) << c.name;
    // The console may hold other lines as well, so the error only has to appear somewhere in it.
    EXPECT_TRUE(Contains(command.console, fromBytes.Error())) << command.console << fromBytes.Error();
    EXPECT_EQ(fromPath.Error(), fromBytes.Error());
  }
  // A file that doesn't exist can only be tried by path, so this case stands outside the table.
  const brindle::Result<brindle::ArcReader> missing = brindle::ArcReader::Open(std::string("missing.arc"));
  ASSERT_FALSE(missing.Ok());
  EXPECT_TRUE(Contains(RunCommand({"-x", "missing.arc"}).console, missing.Error())) << missing.Error();
}

// One damaged entry must not spoil the archive: it opens, the damaged entry fails, and the good
// one can still be read afterwards.
TEST(Reader, BrokenEntriesFailTheirReadAndTheTest) {
  TestEntry broken{"bad", 0x00000001, Bytes(std::string(400, 'x')), true};
  broken.stored = ZlibCompress(broken.content);
  // The stream is cut to half its length after compression, so the entry's stored data ends too
  // early.
  broken.stored.resize(broken.stored.size() / 2);
  const std::vector<uint8_t> archive = BuildArchive({{"good", 1, Bytes("fine"), false}, broken}, false);
  brindle::CollectingSink sink;
  brindle::Result<brindle::ArcReader> reader = brindle::ArcReader::Open(archive, {}, &sink);
  ASSERT_TRUE(reader.Ok()) << reader.Error();
  const brindle::Result<std::vector<uint8_t>> read = reader->Read(reader->Records()[1]);
  ASSERT_FALSE(read.Ok());
  EXPECT_TRUE(Contains(read.Error(), "Error: Failed to uncompress bad.00000001.")) << read.Error();
  // Run with two workers, the test must give exactly one failure, with the same text that Read
  // gave for that entry.
  EXPECT_EQ(reader->Test(2), std::vector<std::string>{read.Error()});
  EXPECT_TRUE(reader->Read(reader->Records()[0]).Ok());
}

// Two threads read every entry of one reader five times, 400 reads in all, and each result is
// compared with the content the archive was built from.
TEST(Reader, TwoThreadsReadOneArchive) {
  std::vector<TestEntry> entries;
  // Sizes run from 5000 bytes for entry 0 to 5000 + 97 * 39 = 8783 for entry 39, so a mixed-up
  // entry shows in its length too.
  for (uint32_t i = 0; i < 40; ++i)
    entries.push_back({"entry" + std::to_string(i), 1, Pattern(5000 + 97 * i, i), true});
  const std::vector<uint8_t> archive = BuildArchive(entries, false);
  brindle::CollectingSink sink;
  const brindle::Result<brindle::ArcReader> reader = brindle::ArcReader::Open(archive, {}, &sink);
  ASSERT_TRUE(reader.Ok()) << reader.Error();
  // Counted after opening, so that the last check can show that the reads added no line.
  const std::size_t lines = sink.Lines().size();
  // Each thread counts in its own slot, so the counters need no lock.
  int mismatches[2] = {0, 0};
  auto readAll = [&](int thread) {
    for (int round = 0; round < 5; ++round)
      for (const brindle::ArcRecord& record : reader->Records()) {
        const brindle::Result<std::vector<uint8_t>> read = reader->Read(record);
        // The comparison is reached only if the read worked, since a failed result has no value to
        // dereference. record.index leads back to the entry it was built from.
        mismatches[thread] += !read.Ok() || *read != entries[record.index].content;
      }
  };
  std::thread first(readAll, 0), second(readAll, 1);
  first.join();
  second.join();
  EXPECT_EQ(mismatches[0] + mismatches[1], 0);
  EXPECT_EQ(sink.Lines().size(), lines) << sink.Text();
}

// Writes the same files once through the command line and once through ArcWriter, and expects
// identical archives; then copies the archive entry by entry and expects the same bytes again.
TEST(Writer, ArchiveEqualsThePackOfTheSameFiles) {
  const struct {
    brindle::Platform platform;
    const char* option;
  } cases[] = {{brindle::Platform::Pc, "-pc"}, {brindle::Platform::Ps3, "-ps3"}, {brindle::Platform::Xbox, "-xbox"}};
  // In the order the folder walk packs them: a folder's files before its folders.
  const std::vector<std::pair<std::string, std::vector<uint8_t>>> files = {
      {"b.tex", RandomBytes(700, 9)},
      {"c.241F5DEB", Bytes("short")},
      {"a\\text.gmd", Bytes(std::string(5000, 'q'))},
  };
  for (const auto& c : cases) {
    ScratchFolder scratch;
    for (const auto& [path, bytes] : files) {
      std::string native = "f/" + path;
      std::replace(native.begin(), native.end(), '\\', '/');
      WriteBytes(native, bytes);
    }
    // Packing the folder f makes f.arc, the reference for both comparisons below.
    const CommandResult pack = RunCommand({"-c", c.option, "-re6", "f"});
    ASSERT_EQ(pack.status, 0) << pack.console;

    brindle::CollectingSink sink;
    brindle::Result<brindle::ArcWriter> writer = brindle::ArcWriter::Create(
        "w.arc", {c.platform, brindle::CompressionKind::Unset, 17}, brindle::Game::ResidentEvil6, &sink);
    ASSERT_TRUE(writer.Ok()) << writer.Error();
    // One entry comes from disk and two from memory. The calls follow the order of the list,
    // because the archives are compared byte for byte.
    EXPECT_TRUE(writer->AddFile(files[0].first, "f/b.tex").Ok());
    EXPECT_TRUE(writer->Add(files[1].first, files[1].second).Ok());
    EXPECT_TRUE(writer->Add(files[2].first, files[2].second).Ok());
    ASSERT_TRUE(writer->Finish().Ok()) << sink.Text();
    // Compared inside EXPECT_TRUE, so a mismatch prints the platform's option and not two whole
    // archives.
    EXPECT_TRUE(ReadBytes("w.arc") == ReadBytes("f.arc")) << c.option;

    // Kept entries carry their stored data over unchanged.
    const brindle::Result<brindle::ArcReader> reader = brindle::ArcReader::Open(std::string("f.arc"));
    ASSERT_TRUE(reader.Ok()) << reader.Error();
    brindle::Result<brindle::ArcWriter> copy = brindle::ArcWriter::Create(
        "k.arc", {c.platform, brindle::CompressionKind::Unset, 17}, brindle::Game::ResidentEvil6, &sink);
    ASSERT_TRUE(copy.Ok());
    // Keep takes the open reader along with the record, so the reader has to stay alive during the
    // copy.
    for (const brindle::ArcRecord& record : reader->Records()) EXPECT_TRUE(copy->Keep(*reader, record).Ok());
    ASSERT_TRUE(copy->Finish().Ok()) << sink.Text();
    EXPECT_TRUE(ReadBytes("k.arc") == ReadBytes("f.arc")) << c.option;
  }
}

// Follows one writer through refused entries and shows that they don't stop the archive from being
// finished.
TEST(Writer, RefusesWhatAnArchiveCantHold) {
  ScratchFolder scratch;
  brindle::CollectingSink sink;
  // A default target names no platform, so there is nothing to create.
  EXPECT_FALSE(brindle::ArcWriter::Create("x.arc", {}).Ok());
  brindle::Result<brindle::ArcWriter> writer = brindle::ArcWriter::Create(
      "x.arc", {brindle::Platform::Pc, brindle::CompressionKind::Unset, 17}, brindle::Game::None, &sink);
  ASSERT_TRUE(writer.Ok());
  const brindle::Status noExtension = writer->Add("noextension", Bytes("x"));
  EXPECT_EQ(noExtension.Error(),
            "Error: noextension has no extension within its first 64 characters, so it can't be named in an "
            "archive. Skipping file.\n");
  EXPECT_TRUE(writer->Add("a.00000001", Bytes("x")).Ok());
  // The same name and type as the entry before; differing contents don't make it acceptable.
  EXPECT_FALSE(writer->Add("a.00000001", Bytes("y")).Ok());
  EXPECT_FALSE(writer->AddFile("b.00000001", "missing").Ok());
  // The sink holds every refusal in call order: the missing extension, the duplicate, then the
  // unreadable file. The first is the same text that the status returned.
  EXPECT_EQ(ErrorsOf(sink), noExtension.Error() +
                                "Error: a.00000001 would have the same name and type in the archive as a.00000001. "
                                "Skipping file.\nError: Couldn't read missing.\n");
  ASSERT_TRUE(writer->Finish().Ok());
  // A finished writer refuses to finish again.
  EXPECT_FALSE(writer->Finish().Ok());
  const brindle::Result<brindle::ArcReader> reader = brindle::ArcReader::Open(std::string("x.arc"));
  ASSERT_TRUE(reader.Ok());
  // Only the first a.00000001 was accepted, so one record remains of the four attempts.
  EXPECT_EQ(reader->Records().size(), 1u);
}

// Packs one folder through the command line and through Pack, compares the archives, then extracts
// from the result with patterns and with a limited disk.
TEST(Runs, PackAndExtractMatchTheCommandLine) {
  ScratchFolder scratch;
  WriteBytes("f/a/one.gmd", Bytes(std::string(3000, 'z')));
  WriteBytes("f/two.tex", RandomBytes(300, 4));
  const CommandResult pack = RunCommand({"-c", "-xbox", "-re6", "-o", "cli.arc", "f"});
  ASSERT_EQ(pack.status, 0) << pack.console;
  brindle::PackOptions packing;
  packing.target.platform = brindle::Platform::Xbox;
  packing.game = brindle::Game::ResidentEvil6;
  packing.archivePath = "api.arc";
  brindle::CollectingSink sink;
  const brindle::RunSummary packed = brindle::Pack("f", packing, sink);
  EXPECT_EQ(packed.errors, 0) << sink.Text();
  // The two runs differ only in the archive's name, given by -o and by archivePath, so the bytes
  // must match.
  EXPECT_TRUE(ReadBytes("api.arc") == ReadBytes("cli.arc"));
  EXPECT_TRUE(Contains(sink.Text(), "api.arc created with 2 files.")) << sink.Text();

  brindle::ExtractOptions extraction;
  extraction.reading.game = brindle::Game::ResidentEvil6;
  extraction.outputFolder = "out";
  // The first pattern matches one.gmd. The second matches nothing, which accounts for the single
  // error expected below, and it doesn't stop the first from being extracted.
  extraction.patterns = {"a\\*.gmd", "nothing*"};
  brindle::CollectingSink extracted;
  const brindle::RunSummary summary = brindle::Extract("api.arc", extraction, extracted);
  EXPECT_EQ(summary.errors, 1) << extracted.Text();
  EXPECT_EQ(ReadBytes("out/a/one.gmd"), ReadBytes("f/a/one.gmd"));
  EXPECT_FALSE(fs::exists("out/two.tex"));

  // No room on the disk: the function's figure is the one extraction goes by.
  brindle::ExtractOptions full;
  full.outputFolder = "full";
  // Reports 10 free bytes, less than the 300 of two.tex, so the extraction must fail without
  // writing that file, however much room the real disk has.
  full.freeSpace = [](const std::string&) { return std::optional<uint64_t>(10); };
  brindle::CollectingSink refused;
  EXPECT_GT(brindle::Extract("api.arc", full, refused).errors, 0);
  EXPECT_FALSE(fs::exists("full/two.tex")) << refused.Text();
}

// Takes a texture through format lookup, export and import, and expects the very same bytes at the
// end.
TEST(Formats, TextureExportsToDdsAndImportsBack) {
  Re6Fields fields;
  const std::vector<uint8_t> tex = Re6Tex(fields, {20}, Pattern(8), false);
  brindle::ConvertSettings settings;
  settings.switches.tex = true;
  // The lookup gets only the first four bytes of the resource, together with its extension and the
  // switches.
  const std::optional<brindle::FormatChoice> found =
      brindle::FindFormat(brindle::FormatPass::Extraction, "tex", std::span(tex.data(), 4), settings);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->name, "TEX to DDS");
  EXPECT_EQ(found->direction, brindle::FormatDirection::Export);
  settings.switches.tex = false;
  // With the tex switch off, the same extension and bytes must find no format; it is turned on
  // again for the conversions below.
  EXPECT_FALSE(brindle::FindFormat(brindle::FormatPass::Extraction, "tex", std::span(tex.data(), 4), settings));
  settings.switches.tex = true;

  brindle::CollectingSink sink;
  const brindle::Result<std::vector<brindle::NamedFile>> exported =
      brindle::Export("TEX to DDS", "t", "tex", tex, settings, &sink);
  ASSERT_TRUE(exported.Ok()) << exported.Error();
  // ASSERT, because front() on an empty list would be undefined.
  ASSERT_FALSE(exported->empty());
  EXPECT_EQ(exported->front().suffix, ".dds");
  // A DDS file starts with these four characters, the last one a space.
  EXPECT_EQ(std::string(exported->front().bytes.begin(), exported->front().bytes.begin() + 4), "DDS ");
  // No old resource is passed, so the texture has to be rebuilt from the exported files alone.
  const brindle::Result<std::vector<uint8_t>> imported =
      brindle::Import("TEX to DDS", "t", *exported, std::nullopt, settings, &sink);
  ASSERT_TRUE(imported.Ok()) << imported.Error() << sink.Text();
  EXPECT_EQ(*imported, tex);

  // An empty file list must give an error, not an empty resource.
  const brindle::Result<std::vector<uint8_t>> nothing =
      brindle::Import("TEX to DDS", "t", {}, std::nullopt, settings, &sink);
  EXPECT_FALSE(nothing.Ok());
  EXPECT_FALSE(brindle::Export("No such row", "t", "tex", tex, settings).Ok());
  EXPECT_EQ(brindle::FormatNames().front(), "TEX to DDS");
}

// Compresses and expands the same data with several windows, and checks that a wrong size or
// window is refused.
TEST(XMemCodec, RoundTripsAndRefusesAWrongSize) {
  // 100000 bytes are more than three chunks of 32768, which make 98304, so the stream also has to
  // end with a short chunk of 1696 bytes.
  const std::vector<uint8_t> data = Pattern(100000, 7);
  // 0 stands for the default window; the others are the smallest and the largest allowed, 2^15 and
  // 2^21.
  for (const uint32_t window : {0u, 32768u, 2097152u}) {
    const brindle::Result<std::vector<uint8_t>> stream = brindle::XMemCompress(data, window);
    ASSERT_TRUE(stream.Ok()) << stream.Error();
    const brindle::Result<std::vector<uint8_t>> back = brindle::XMemDecompress(*stream, data.size(), window);
    ASSERT_TRUE(back.Ok()) << back.Error();
    EXPECT_EQ(*back, data);
    // Asking for a single byte more than the stream holds must fail, not return short or padded
    // data.
    EXPECT_FALSE(brindle::XMemDecompress(*stream, data.size() + 1, window).Ok());
  }
  // 1000 is neither a power of two nor as large as 2^15.
  EXPECT_FALSE(brindle::XMemCompress(data, 1000).Ok());
}
