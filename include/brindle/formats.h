// The resource converters, by the rows of their table: which one takes a resource or a
// file, its export (the resource to the files extraction writes beside it) and its import
// (those files back to the resource). Nothing here touches the user's files.
#pragma once
#include <brindle/messages.h>
#include <brindle/options.h>
#include <brindle/result.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace brindle {

// What asks: extraction (an entry's type name), packing (a file's extension) or a file
// converted on its own (its extension, lower case).
enum class FormatPass { Extraction, Packing, SingleFile };
enum class FormatDirection { Export, Import };

struct ConvertSettings {
  Platform platform = Platform::Pc;
  ConversionSwitches switches;
};

struct FormatChoice {
  std::string name;  // the row's ("TEX to DDS")
  FormatDirection direction = FormatDirection::Export;
};

// Every row's name, in the table's order.
std::vector<std::string> FormatNames();

// The row that takes a resource or file with this name part and these first bytes.
std::optional<FormatChoice> FindFormat(FormatPass pass, const std::string& namePart,
                                       std::span<const uint8_t> firstBytes, const ConvertSettings& settings);

// One file a conversion makes or reads: the part of its name after the base name (".dds",
// ".txt") and its bytes.
struct NamedFile {
  std::string suffix;
  std::vector<uint8_t> bytes;
};

// The row's export of a resource whose name is baseName and namePart; its lines go to the sink.
Result<std::vector<NamedFile>> Export(const std::string& format, const std::string& baseName,
                                      const std::string& namePart, std::span<const uint8_t> resource,
                                      const ConvertSettings& settings, MessageSink* sink = nullptr);

// The row's import from the files its export made (named after baseName), and the resource
// they came from where the format patches it; gives the new resource.
Result<std::vector<uint8_t>> Import(const std::string& format, const std::string& baseName,
                                    const std::vector<NamedFile>& files,
                                    std::optional<std::span<const uint8_t>> oldResource,
                                    const ConvertSettings& settings, MessageSink* sink = nullptr);

}  // namespace brindle
