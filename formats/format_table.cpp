/*
 * Chooses how a resource or a dropped file is converted, by asking the rows of one ordered table
 * in turn. For an entry or file, FindFormat puts the query to each row's use function and stops at
 * the first that answers with an export or an import. For a dropped file, separate per-row rules
 * settle beforehand whether it is read whole and for which platform, and afterwards what is said
 * if no row took it. Imports run in two steps, a rebuild in memory and then the printing and
 * writing. The table's order matters twice: it decides between rows, and its positions index the
 * conversion counters.
 */
#include "formats/format_table.h"

#include <cstring>

#include "common/bytes.h"
#include "common/portability.h"
#include "convert/gmd.h"
#include "convert/lot.h"
#include "convert/lot_layout.h"
#include "convert/mod.h"
#include "convert/xfs_dump_reader.h"
#include "convert/xfs_export.h"
#include "convert/xfs_import.h"
#include "convert/xfs_model.h"
#include "formats/conversion_writer.h"
#include "texture/dds_export.h"
#include "texture/dds_import.h"
#include "texture/tex_header.h"
#include "texture/tga_export.h"
#include "texture/tga_import.h"
#include "texture/xbox_tex_header.h"

namespace {

// Fewer than four bytes never match. The size is tested before memcmp, so a query with a null
// pointer and size 0 is not read through.
bool StartsWith(const FormatQuery& query, const uint8_t (&magic)[4]) {
  return query.anyFirstBytes || (query.firstBytesSize >= 4 && std::memcmp(query.firstBytes, magic, 4) == 0);
}

// The same test with the four bytes taken as one number in the given byte order, so one constant
// can serve files of either order.
bool StartsWithWord(const FormatQuery& query, uint32_t word, bool bigEndian) {
  return query.anyFirstBytes || (query.firstBytesSize >= 4 && LoadU32(query.firstBytes, bigEndian) == word);
}

// The first bytes as text: in single-file mode, a dropped text's whole contents.
std::string_view FirstText(const FormatQuery& query) {
  return {reinterpret_cast<const char*>(query.firstBytes), query.firstBytes ? query.firstBytesSize : 0};
}

// Ignores case, as the archive passes need; the single-file cases compare namePart directly
// because a dropped extension is already lower case.
bool NamedAs(const FormatQuery& query, const char* namePart) { return EqualsNoCase(query.namePart, namePart); }

// In extraction these type names choose their row alone, whatever the entry's first bytes.
bool NameDecidesExtraction(const FormatQuery& query) {
  // XFS and LOT exports consult this list, so an entry named "tex" that begins with the XFS magic
  // is not exported as XFS, even when the TEX switch is off.
  for (const char* namePart : {"gmd", "tex", "pla", "mod"})
    if (NamedAs(query, namePart)) return true;
  return false;
}

// In single-file mode these extensions choose their handling alone.
bool NameDecidesSingleFile(std::string_view extension) {
  for (const char* namePart : {"tga", "dds", "gmd", "tex", "pla"})
    if (extension == namePart) return true;
  return false;
}

// Does not look at the pass itself: the two TEX rows call it from their packing case.
bool PackedTex(const FormatQuery& query) { return query.settings->convertTex && NamedAs(query, "tex"); }

// Shares the TEX files with TexToTgaUse by platform: in the archive passes Xbox gets None here and
// is left to the next row.
FormatUse TexToDdsUse(const FormatQuery& query) {
  const Platform platform = query.platform;
  switch (query.pass) {
    case ConversionPass::Extraction:
      return query.settings->convertTex && NamedAs(query, "tex") &&
                     (platform == Platform::Pc || platform == Platform::ThreeDs || platform == Platform::Ps3)
                 ? FormatUse::Export
                 : FormatUse::None;
    case ConversionPass::Packing:
      // Narrower than the export above: 3DS textures are exported but not imported when packing.
      return PackedTex(query) && (platform == Platform::Pc || platform == Platform::Ps3) ? FormatUse::Import
                                                                                         : FormatUse::None;
    case ConversionPass::SingleFile:
      if (query.namePart == "dds") return FormatUse::Import;
      // The platform fixes the byte order in which the magic is read, so the answer relies on
      // DroppedTexPlatform having matched platform and magic first.
      return query.namePart == "tex" && StartsWithWord(query, kTexMagic, platform == Platform::Ps3) ? FormatUse::Export
                                                                                                    : FormatUse::None;
  }
  return FormatUse::None;
}

FormatUse TexToTgaUse(const FormatQuery& query) {
  const bool xbox = query.platform == Platform::Xbox;
  switch (query.pass) {
    case ConversionPass::Extraction:
      return query.settings->convertTex && NamedAs(query, "tex") && xbox ? FormatUse::Export : FormatUse::None;
    case ConversionPass::Packing:
      return PackedTex(query) && xbox ? FormatUse::Import : FormatUse::None;
    case ConversionPass::SingleFile:
      if (query.namePart == "tga") return FormatUse::Import;
      // The word is read little-endian and compared with the big-endian constant, the same reading
      // DroppedTexPlatform uses when it picks Xbox.
      return query.namePart == "tex" && xbox && StartsWithWord(query, kBigEndianTexMagic, false) ? FormatUse::Export
                                                                                                 : FormatUse::None;
  }
  return FormatUse::None;
}

FormatUse GmdUse(const FormatQuery& query) {
  switch (query.pass) {
    case ConversionPass::Extraction:
      return query.settings->convertGmd && NamedAs(query, "gmd") ? FormatUse::Export : FormatUse::None;
    case ConversionPass::Packing:
      return query.settings->convertGmd && NamedAs(query, "gmd") ? FormatUse::Import : FormatUse::None;
    case ConversionPass::SingleFile:
      if (query.namePart == "gmd") return FormatUse::Export;
      // A .txt that is not GMD text gets None here, which lets the XFS row further down test it as
      // a dump.
      return query.namePart == "txt" && IsGmdText(FirstText(query)) ? FormatUse::Import : FormatUse::None;
  }
  return FormatUse::None;
}

FormatUse XfsUse(const FormatQuery& query) {
  switch (query.pass) {
    case ConversionPass::Extraction:
      return !NameDecidesExtraction(query) && query.settings->convertXfs && StartsWith(query, kXfsMagic)
                 ? FormatUse::Export
                 : FormatUse::None;
    case ConversionPass::Packing:
      // No check of the name is needed for .tex or .gmd files whose own switch and platform apply:
      // their rows come earlier in the table and win.
      return query.settings->convertXfs && StartsWith(query, kXfsMagic) ? FormatUse::Import : FormatUse::None;
    case ConversionPass::SingleFile:
      // An edited XML or dump rebuilds the XFS file it was exported from.
      if (query.namePart == "xml" || (query.namePart == "txt" && IsXfsDump(FirstText(query)))) return FormatUse::Import;
      // An .xfs file is taken by its extension without a look at its magic; other files need the
      // magic, unless their extension is one of those that decide alone.
      return !NameDecidesSingleFile(query.namePart) && (query.namePart == "xfs" || StartsWith(query, kXfsMagic))
                 ? FormatUse::Export
                 : FormatUse::None;
  }
  return FormatUse::None;
}

// The use of a row that converts in the archive passes only: its export when the entry
// qualifies, its import in the packing pass.
FormatUse ArchivePassUse(const FormatQuery& query, bool exports) {
  // The exports flag has no say in packing, and single-file mode falls through to None, so LOT and
  // MOD rows never take a dropped file.
  if (query.pass == ConversionPass::Packing) return FormatUse::Import;
  return query.pass == ConversionPass::Extraction && exports ? FormatUse::Export : FormatUse::None;
}

FormatUse LotUse(const FormatQuery& query) {
  // The settings are read before the pass is known, so a query must carry them in single-file mode
  // too, though the rows above do not use them there.
  if (!query.settings->convertLot || !StartsWith(query, kLotMagic)) return FormatUse::None;
  return ArchivePassUse(query, !NameDecidesExtraction(query));
}

FormatUse ModUse(const FormatQuery& query) {
  if (!query.settings->convertMod || !NamedAs(query, "mod")) return FormatUse::None;
  // The platform limits the export only; in packing a "mod" file is an import on any platform.
  return ArchivePassUse(query, query.platform == Platform::Pc);
}

// PLA entries of PC archives are exported as Xbox 360 textures would be; those that are
// no big-endian TEX are passed over.
FormatUse PlaUse(const FormatQuery& query) {
  // Gives Export or None, never Import, which is why this row can leave its import functions null.
  return query.pass == ConversionPass::Extraction && query.settings->convertPla && NamedAs(query, "pla") &&
                 query.platform == Platform::Pc
             ? FormatUse::Export
             : FormatUse::None;
}

constexpr uint8_t kPlaMagic[4] = {'P', 'L', 'A', 0};

// Has no length check, unlike StartsWith: it needs magic to point at four readable bytes, which
// holds for short files because they are filled with zeros.
bool DroppedMagicIs(const DroppedFacts& file, const uint8_t (&magic)[4]) {
  return std::memcmp(file.magic, magic, 4) == 0;
}

Platform OrPc(Platform given) { return given == Platform::Unset ? Platform::Pc : given; }

bool DroppedTexReadsWhole(const DroppedFacts& file) { return file.extension == "tex"; }

// A TEX file's magic tells its byte order; an image for it goes into the kind its platform uses.
std::optional<Platform> DroppedTexPlatform(const DroppedFacts& file, Platform given) {
  // The given platform is ignored for .tga, but for .dds it is kept where it fits: Ps3 stays Ps3,
  // while Xbox, ThreeDs and Unset become Pc.
  if (file.extension == "tga") return Platform::Xbox;
  if (file.extension == "dds")
    return given == Platform::Xbox || given == Platform::ThreeDs ? Platform::Pc : OrPc(given);
  if (file.extension != "tex") return std::nullopt;
  const uint32_t magic = LoadU32(file.magic, false);
  // The file outweighs the platform given: with this magic, Ps3 or Xbox turns into Pc, while
  // ThreeDs is kept.
  if (magic == kTexMagic) return given == Platform::Xbox || given == Platform::Ps3 ? Platform::Pc : OrPc(given);
  // Two platforms share this magic, so Ps3 is kept when given and anything else, Unset included,
  // becomes Xbox.
  if (magic == kBigEndianTexMagic) return given == Platform::Ps3 ? given : Platform::Xbox;
  return OrPc(given);
}

const char* DroppedTexRefusal(const DroppedFacts& file) {
  // Images need no refusal, since a dropped .dds or .tga always has an import.
  return file.extension == "tex" ? "This is not a valid TEX file.\n" : nullptr;
}

bool DroppedGmdReadsWhole(const DroppedFacts& file) { return file.extension == "gmd" || file.extension == "txt"; }

std::optional<Platform> DroppedGmdPlatform(const DroppedFacts& file, Platform given) {
  // For other .txt files the answer is left open, so that later rows or the platform given decide.
  if (file.extension == "gmd" || (file.extension == "txt" && IsGmdText(file.contents))) return OrPc(given);
  return std::nullopt;
}

bool DroppedXfsReadsWhole(const DroppedFacts& file) {
  return file.extension == "xfs" || file.extension == "spkg" || file.extension == "txt" ||
         DroppedMagicIs(file, kXfsMagic);
}

std::optional<Platform> DroppedXfsPlatform(const DroppedFacts& file, Platform) {
  // In effect this matters for .pla: the other extensions on the list are answered by the TEX and
  // GMD rows before this one is asked. Without it a .pla starting with the XFS magic would become
  // Pc here and never reach its own row.
  if (NameDecidesSingleFile(file.extension)) return std::nullopt;
  if (file.extension == "xfs" || file.extension == "spkg" || DroppedMagicIs(file, kXfsMagic)) return Platform::Pc;
  return std::nullopt;
}

// An .spkg with the XFS magic is exported by XfsUse; one without it ends here and is passed over
// silently.
const char* DroppedXfsRefusal(const DroppedFacts& file) { return file.extension == "spkg" ? "" : nullptr; }

bool DroppedPlaReadsWhole(const DroppedFacts& file) { return file.extension == "pla"; }

std::optional<Platform> DroppedPlaPlatform(const DroppedFacts& file, Platform given) {
  return file.extension == "pla" ? std::optional<Platform>(OrPc(given)) : std::nullopt;
}

// A PLA file is a texture of another platform's archives: one with its magic is passed over.
const char* DroppedPlaRefusal(const DroppedFacts& file) {
  if (file.extension != "pla") return nullptr;
  // No row has a single-file use for .pla, so each dropped one comes to this choice between
  // silence and an error.
  return DroppedMagicIs(file, kPlaMagic) ? "" : "This is not a valid PLA file.\n";
}

// Shared by both TEX rows. Since the first answers for all three extensions, the second gives the
// same answers and changes nothing.
constexpr DroppedFileRules kDroppedTex = {DroppedTexReadsWhole, DroppedTexPlatform, DroppedTexRefusal};

}  // namespace

// The table is built once, on the first call, and never changed, so pointers to its rows stay
// valid. A row's fields must be named in the order FormatRow declares them. Inserting or moving a
// row shifts the positions by which callers count successful imports.
const std::vector<FormatRow>& FormatTable() {
  // The first row with a use wins; the counter lines come out in this order.
  static const std::vector<FormatRow> table = {
      {.name = "TEX to DDS",
       .use = TexToDdsUse,
       .exportFiles = ExportTexDds,
       .import = {ReadDdsImport, DdsImportPaths, ImportDdsTex},
       .resourceSuffix = ".tex",
       .counterLine = "%i TEX files updated with DDS image data.\n",
       .counterPlatform = Platform::Pc,
       .dropped = kDroppedTex},
      {.name = "TEX to TGA",
       .use = TexToTgaUse,
       .exportFiles = ExportTexTga,
       .import = {ReadTgaImport, TgaImportPaths, ImportTgaTex},
       .resourceSuffix = ".tex",
       .counterLine = "%i TEX files updated with converted TGA image data.\n",
       .counterPlatform = Platform::Xbox,
       .dropped = kDroppedTex},
      {.name = "GMD",
       .use = GmdUse,
       .exportFiles = ExportGmdText,
       .import = {ReadGmdImport, GmdImportPaths, ImportGmdText},
       .resourceSuffix = ".gmd",
       .counterLine = "%i GMD files recreated from text files.\n",
       .dropped = {.readsWhole = DroppedGmdReadsWhole, .platform = DroppedGmdPlatform}},
      {.name = "XFS",
       .use = XfsUse,
       .exportFiles = ExportXfsFiles,
       .import = {ReadXfsImport, XfsImportPaths, ImportXfsTexts},
       .singleFileFolder = ".",
       .counterLine = "%i XFS files recreated from text/xml files.\n",
       .dropped = {DroppedXfsReadsWhole, DroppedXfsPlatform, DroppedXfsRefusal}},
      {.name = "LOT",
       .use = LotUse,
       .exportFiles = ExportLotText,
       .import = {ReadLotImport, LotImportPaths, ImportLotText},
       .counterLine = "%i LOT files recreated from text files.\n"},
      {.name = "MOD",
       .use = ModUse,
       .exportFiles = ExportModText,
       .import = {ReadModImport, ModImportPaths, ImportModText},
       .counterLine = "%i MOD files updated with info from text files.\n"},
      {.name = "PLA",
       .use = PlaUse,
       .exportFiles = ExportTexTga,
       .dropped = {DroppedPlaReadsWhole, DroppedPlaPlatform, DroppedPlaRefusal}},
  };
  return table;
}

const FormatRow* FindFormat(const FormatQuery& query, FormatUse& use) {
  for (const FormatRow& row : FormatTable()) {
    // Overwritten for each row, so use belongs to the returned row, and is None when the result is
    // null.
    use = row.use(query);
    if (use != FormatUse::None) return &row;
  }
  return nullptr;
}

bool ReadsDroppedFileWhole(const DroppedFacts& file) {
  for (const FormatRow& row : FormatTable())
    if (row.dropped.readsWhole && row.dropped.readsWhole(file)) return true;
  return false;
}

// Rows are asked in table order and the first with an answer ends the search. A .tex with the
// little-endian magic and Ps3 given comes out as Pc from the first row; a .bin without the XFS
// magic is claimed by none and keeps what was given.
Platform DroppedFilePlatform(const DroppedFacts& file, Platform given) {
  for (const FormatRow& row : FormatTable())
    if (row.dropped.platform)
      if (const std::optional<Platform> platform = row.dropped.platform(file, given)) return *platform;
  return given;
}

const char* DroppedFileRefusal(const DroppedFacts& file) {
  // An empty string is still a non-null answer and ends the loop. The general message is left for
  // files no row claims, such as a .txt that is neither GMD text nor an XFS dump.
  for (const FormatRow& row : FormatTable())
    if (row.dropped.refusal)
      if (const char* refusal = row.dropped.refusal(file)) return refusal;
  return "Could not determine compatible file type.\n";
}

bool MayImportWhenPacking(const std::string& extension, Platform platform, const RunOptions& settings) {
  // With anyFirstBytes set, the rows known by their magic match whatever the extension: once
  // convertXfs or convertLot is on, the answer is true for every file. With convertMod alone,
  // "mod" gives true and "txt" false.
  const FormatQuery query{ConversionPass::Packing, extension, nullptr, 0, platform, &settings, true};
  FormatUse use = FormatUse::None;
  // FindFormat must run first, as it fills use; the order of the two operands ensures that.
  return FindFormat(query, use) && use == FormatUse::Import;
}

void PrepareImport(const FormatRow& row, const std::string& baseName, const std::string& resourcePath,
                   const ConvertOptions& options, PreparedImport& out) {
  ImportInput input{resourcePath, {}, options};
  // Calls through the row's import without a null check, so the row must have one. The flag is
  // stored before the rebuild starts: if that throws, read is true but result has no files, and
  // WritePreparedImport reports false.
  out.read = row.import.read(baseName, input, out.readLines);
  if (out.read) out.result = row.import.rebuild(input);
}

bool WritePreparedImport(const PreparedImport& prepared, Log& log) {
  prepared.readLines.Print(log);
  // Nothing is written when nothing was read. The test for files comes last, so that a rebuild
  // that produced none still has its diagnostics printed, yet is not counted as a rewrite.
  return prepared.read && WriteConversion(prepared.result, log) && !prepared.result.files.empty();
}

bool ImportWithRow(const FormatRow& row, const std::string& baseName, const std::string& resourcePath,
                   const ConvertOptions& options, Log& log) {
  PreparedImport prepared;
  PrepareImport(row, baseName, resourcePath, options, prepared);
  return WritePreparedImport(prepared, log);
}

void PrintConversionCounts(const ConversionCounters& counts, Platform platform, Log& log) {
  const std::vector<FormatRow>& table = FormatTable();
  // Stops at the shorter of the two lists, so a short or empty counts is allowed. On Pc, counts of
  // 3, 0, 1 print the DDS line with 3 and the GMD line with 1; the zero prints nothing.
  for (std::size_t i = 0; i < table.size() && i < counts.size(); ++i)
    if (counts[i] && table[i].counterLine &&
        (table[i].counterPlatform == Platform::Unset || table[i].counterPlatform == platform))
      log.ResultPrintf("%s", table[i].counterLine.Fill(counts[i]).c_str());
}
