// The converter table's rows: a resource's export to the files extraction writes beside it,
// and their import back.
#include <brindle/formats.h>
#include <pybind11/stl.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "python/module/bindings.h"
#include "python/module/python_bytes.h"
#include "python/module/python_lines.h"

namespace py = pybind11;
using namespace brindle;

namespace {

using SuffixedBytes = std::vector<std::pair<std::string, py::bytes>>;

SuffixedBytes ExportResource(const std::string& format, const std::string& baseName, const std::string& namePart,
                             const py::bytes& resource, const ConvertSettings& settings) {
  // The view is made under the lock and used without it; the resource argument keeps it valid.
  const std::span<const uint8_t> data = BytesOf(resource);
  PythonLines lines;
  Result<std::vector<NamedFile>> files =
      Unlocked([&] { return Export(format, baseName, namePart, data, settings, &lines); });
  // Comes before ValueOrRaise, so a failed export still shows its warnings.
  lines.IssueWarnings();
  SuffixedBytes made;
  // ValueOrRaise returns by value, so the vector lives for the whole loop. Each file is copied
  // into a Python bytes object, which needs the lock held again by now.
  for (const NamedFile& file : ValueOrRaise(std::move(files))) made.emplace_back(file.suffix, ToPython(file.bytes));
  return made;
}

py::bytes ImportResource(const std::string& format, const std::string& baseName, const SuffixedBytes& files,
                         const std::optional<py::bytes>& oldResource, const ConvertSettings& settings) {
  std::vector<NamedFile> named;
  for (const auto& [suffix, bytes] : files) {
    const std::span<const uint8_t> data = BytesOf(bytes);
    // A NamedFile owns its bytes, so each file is copied here, while the lock is held.
    named.push_back({suffix, std::vector<uint8_t>(data.begin(), data.end())});
  }
  // None leaves this without a value, while an empty bytes object gives a span of length 0, so the
  // importer can tell the two apart. The old resource is viewed, not copied.
  std::optional<std::span<const uint8_t>> old;
  if (oldResource) old = BytesOf(*oldResource);
  PythonLines lines;
  Result<std::vector<uint8_t>> made = Unlocked([&] { return Import(format, baseName, named, old, settings, &lines); });
  lines.IssueWarnings();
  return ToPython(ValueOrRaise(std::move(made)));
}

}  // namespace

void BindFormats(py::module_& module) {
  // switches is handed out by reference, so settings.switches.tex = True in Python changes the
  // settings themselves.
  py::class_<ConvertSettings>(module, "ConvertSettings")
      .def(py::init<>())
      .def_readwrite("platform", &ConvertSettings::platform)
      .def_readwrite("switches", &ConvertSettings::switches);
  module.def("format_names", &FormatNames);
  module.def("export", &ExportResource, py::arg("format"), py::arg("base_name"), py::arg("name_part"),
             py::arg("resource"), py::arg("settings"));
  // Named import_ because import is a keyword in Python and couldn't be written as an attribute.
  module.def("import_", &ImportResource, py::arg("format"), py::arg("base_name"), py::arg("files"),
             py::arg("old_resource"), py::arg("settings"));
}
