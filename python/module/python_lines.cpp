/*
 * Turns the lines of a library call into Python warnings and exceptions. Report sorts them into
 * two lists under a mutex and ignores information lines; later, under the interpreter's lock,
 * IssueWarnings and RaiseOnErrors empty those lists through Take.
 */
#include "python/module/python_lines.h"

namespace py = pybind11;

std::string WithoutLineEnd(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  return std::string(text);
}

void PythonLines::Report(brindle::Severity severity, brindle::LineKind, std::string_view text) {
  if (severity == brindle::Severity::Info) return;
  const std::lock_guard<std::mutex> guard(lock_);
  (severity == brindle::Severity::Warning ? warnings_ : errors_).push_back(WithoutLineEnd(text));
}

std::vector<std::string> PythonLines::Take(std::vector<std::string>& lines) {
  const std::lock_guard<std::mutex> guard(lock_);
  std::vector<std::string> taken;
  // Swapping empties the list, so no line is issued twice, and the mutex is free again before any
  // Python code runs.
  taken.swap(lines);
  return taken;
}

void PythonLines::IssueWarnings() {
  // A failed call's error line is the one its result carries.
  Take(errors_);
  const py::object warn = py::module_::import("warnings").attr("warn");
  const py::object category = py::module_::import("brindle._brindle").attr("Warning");
  // Pointing at the script line that called into the package.
  for (const std::string& line : Take(warnings_)) warn(line, category, 2);
}

void PythonLines::RaiseOnErrors() {
  // Taken first, because IssueWarnings clears the error list.
  const std::vector<std::string> errors = Take(errors_);
  IssueWarnings();
  if (errors.empty()) return;
  std::string text = errors.front();
  for (std::size_t i = 1; i < errors.size(); ++i) text += "\n" + errors[i];
  throw PythonError(text);
}

void RaiseOnFailure(const brindle::Status& status) {
  if (!status.Ok()) throw PythonError(WithoutLineEnd(status.Error()));
}
