// The option layers and their enumerations, field by field.
#include <brindle/options.h>
#include <pybind11/stl.h>

#include "python/module/bindings.h"

namespace py = pybind11;
using namespace brindle;

void BindOptions(py::module_& module) {
  // Neither this nor the enumerations below export their values, so Python writes Platform.Pc, not
  // a bare Pc. A plain integer isn't accepted where one of them is expected.
  py::enum_<Platform>(module, "Platform")
      .value("Unset", Platform::Unset)
      .value("Pc", Platform::Pc)
      .value("Xbox", Platform::Xbox)
      .value("Ps3", Platform::Ps3)
      .value("ThreeDs", Platform::ThreeDs);
  // Unset can go with a named platform: the writer tests create PC, PS3 and Xbox archives that
  // way.
  py::enum_<CompressionKind>(module, "CompressionKind")
      .value("Unset", CompressionKind::Unset)
      .value("XMem", CompressionKind::XMem)
      .value("Zlib", CompressionKind::Zlib);
  py::enum_<TexVersion>(module, "TexVersion")
      .value("RE5", TexVersion::RE5)
      .value("RE6", TexVersion::RE6)
      .value("DMC4SE", TexVersion::DMC4SE);
  // None is a keyword in Python and can't follow a dot, so that value gets a trailing underscore.
  // A value added to Game has to be added here too before Python can name it.
  py::enum_<Game>(module, "Game")
      .value("None_", Game::None)
      .value("DragonsDogma", Game::DragonsDogma)
      .value("ResidentEvilHd", Game::ResidentEvilHd)
      .value("ResidentEvil0", Game::ResidentEvil0)
      .value("ResidentEvil5", Game::ResidentEvil5)
      .value("ResidentEvil6", Game::ResidentEvil6)
      .value("Revelations", Game::Revelations)
      .value("Revelations2", Game::Revelations2)
      .value("DevilMayCry4", Game::DevilMayCry4)
      .value("DevilMayCry4Se", Game::DevilMayCry4Se)
      .value("LostPlanet", Game::LostPlanet)
      .value("MarvelVsCapcom3", Game::MarvelVsCapcom3)
      .value("AllExtensions", Game::AllExtensions);

  // A default target isn't enough to create an archive: ArcWriter::Create refuses one, so at least
  // the platform has to be set.
  py::class_<ArchiveTarget>(module, "ArchiveTarget")
      .def(py::init<>())
      .def_readwrite("platform", &ArchiveTarget::platform)
      .def_readwrite("compression", &ArchiveTarget::compression)
      .def_readwrite("version", &ArchiveTarget::version);
  // Field names change from camel case to the underscore style of Python; the C++ member on the
  // right is what the library reads.
  py::class_<ConversionSwitches>(module, "ConversionSwitches")
      .def(py::init<>())
      .def_readwrite("tex", &ConversionSwitches::tex)
      .def_readwrite("pla", &ConversionSwitches::pla)
      .def_readwrite("gmd", &ConversionSwitches::gmd)
      .def_readwrite("xfs", &ConversionSwitches::xfs)
      .def_readwrite("lot", &ConversionSwitches::lot)
      .def_readwrite("mod", &ConversionSwitches::mod)
      .def_readwrite("tex_version", &ConversionSwitches::texVersion)
      .def_readwrite("simple_gmd", &ConversionSwitches::simpleGmd)
      .def_readwrite("rename_converted_tex", &ConversionSwitches::renameConvertedTex)
      .def_readwrite("tex_as_png", &ConversionSwitches::texAsPng);
  // Used on its own to open a Reader, and as the reading layer inside ExtractOptions.
  py::class_<ReadOptions>(module, "ReadOptions")
      .def(py::init<>())
      .def_readwrite("platform", &ReadOptions::platform)
      .def_readwrite("compression", &ReadOptions::compression)
      .def_readwrite("game", &ReadOptions::game)
      .def_readwrite("extension_correction", &ReadOptions::extensionCorrection)
      .def_readwrite("always_compressed", &ReadOptions::alwaysCompressed)
      .def_readwrite("rename_stage", &ReadOptions::renameStage)
      .def_readwrite("stage_number", &ReadOptions::stageNumber);
  // A nested layer such as reading is returned by reference, so options.reading.game = ... takes
  // effect in place. patterns is converted to a new Python object on each read, so appending to it
  // changes only that copy; assign a whole list instead. The freeSpace function that C++ callers
  // can set isn't exposed.
  py::class_<ExtractOptions>(module, "ExtractOptions")
      .def(py::init<>())
      .def_readwrite("reading", &ExtractOptions::reading)
      .def_readwrite("into_archive_folder", &ExtractOptions::intoArchiveFolder)
      .def_readwrite("output_folder", &ExtractOptions::outputFolder)
      .def_readwrite("patterns", &ExtractOptions::patterns)
      .def_readwrite("write_file_order", &ExtractOptions::writeFileOrder)
      .def_readwrite("overwrite_edits", &ExtractOptions::overwriteEdits)
      .def_readwrite("conversions", &ExtractOptions::conversions)
      .def_readwrite("workers", &ExtractOptions::workers);
  // target behaves like reading above: setting options.target.platform changes these options
  // directly, without assigning the target back.
  py::class_<PackOptions>(module, "PackOptions")
      .def(py::init<>())
      .def_readwrite("target", &PackOptions::target)
      .def_readwrite("game", &PackOptions::game)
      .def_readwrite("compress", &PackOptions::compress)
      .def_readwrite("always_compress", &PackOptions::alwaysCompress)
      .def_readwrite("keep_unchanged_data", &PackOptions::keepUnchangedData)
      .def_readwrite("file_order_path", &PackOptions::fileOrderPath)
      .def_readwrite("archive_path", &PackOptions::archivePath)
      .def_readwrite("conversions", &PackOptions::conversions)
      .def_readwrite("workers", &PackOptions::workers);
}
