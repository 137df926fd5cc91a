// Feeds arbitrary bytes to the TEX to DDS export. The first byte picks the header
// layout, the byte order and the "-ext" naming; the rest is the TEX file.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "common/log.h"
#include "common/settings.h"
#include "texture/dds_export.h"

namespace {

std::string console;

void EnterScratchFolder() {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "brindle-fuzz-dds-export";
  std::filesystem::create_directories(folder);
  std::filesystem::current_path(folder);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const bool ready = (EnterScratchFolder(), CaptureConsole(&console), true);
  (void)ready;
  if (size < 1) return 0;
  const uint8_t choice = data[0];
  ResetRunSettings();
  RunSettings.texVersion = choice % 3 == 0 ? TexVersion::RE5 : choice % 3 == 1 ? TexVersion::RE6 : TexVersion::DMC4SE;
  RunSettings.renameConvertedTex = choice & 0x10;
  console.clear();
  // The same two names every run, so the folder never grows.
  ExportTexToDds(data + 1, size - 1, choice & 0x20 ? "." : "", "fuzz", choice & 0x08);
  return 0;
}
