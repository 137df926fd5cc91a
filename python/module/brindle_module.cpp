// brindle._brindle: the library's public API for the Python package brindle, which gives it
// the shape of zipfile and tarfile.
#include <pybind11/pybind11.h>

#include "python/module/bindings.h"
#include "python/module/python_lines.h"

namespace py = pybind11;

PYBIND11_MODULE(_brindle, module) {
  module.doc() = "The brindle library: ARC archives and the resource converters.";
  // Static, because the translator below is a plain function pointer that can't capture, and it
  // needs this object long after the module is set up.
  static py::exception<PythonError> error(module, "Error");
  error.doc() = "A failed call; its text is the error line the command line prints.";
  py::register_exception_translator([](std::exception_ptr thrown) {
    try {
      // Any other exception type leaves this try block and passes to the translators registered
      // earlier.
      if (thrown) std::rethrow_exception(thrown);
    } catch (const PythonError& failure) {
      error(failure.what());
    }
  });
  // The call gives a new reference, which reinterpret_steal takes over, or null with a Python
  // error set.
  py::object warning = py::reinterpret_steal<py::object>(PyErr_NewExceptionWithDoc(
      "brindle._brindle.Warning", "A warning line of the tool's.", PyExc_UserWarning, nullptr));
  if (!warning) throw py::error_already_set();
  module.attr("Warning") = warning;

  // Options come first, so that the signatures of later functions show these types by their Python
  // names.
  BindOptions(module);
  BindArchives(module);
  BindRuns(module);
  BindFormats(module);
}
