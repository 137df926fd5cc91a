// Whole runs as the command line makes them, on its worker pool.
#include <brindle/run.h>
#include <pybind11/stl.h>

#include <string>

#include "python/module/bindings.h"
#include "python/module/python_lines.h"

namespace py = pybind11;
using namespace brindle;

namespace {

// Gives the counts of the run's warning and error lines; raises brindle.Error when it had errors.
template <class Run>
py::tuple RunAndReport(Run run) {
  PythonLines lines;
  const RunSummary summary = Unlocked([&] { return run(lines); });
  lines.RaiseOnErrors();
  return py::make_tuple(summary.errors, summary.warnings);
}

}  // namespace

void BindRuns(py::module_& module) {
  module.def(
      "extract",
      [](const std::string& archivePath, const ExtractOptions& options) {
        return RunAndReport([&](MessageSink& sink) { return Extract(archivePath, options, sink); });
      },
      py::arg("archive_path"), py::arg("options"));
  module.def(
      "pack",
      [](const std::string& folder, const PackOptions& options) {
        return RunAndReport([&](MessageSink& sink) { return Pack(folder, options, sink); });
      },
      py::arg("folder"), py::arg("options"));
}
