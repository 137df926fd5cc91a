/*
 * Passes bytes across the language border: BytesOf gives a view without copying, ToPython makes a
 * copy, and both need the interpreter's lock held.
 */
#include "python/module/python_bytes.h"

#include <pybind11/pybind11.h>

namespace py = pybind11;

std::span<const uint8_t> BytesOf(const py::bytes& bytes) {
  char* data = nullptr;
  Py_ssize_t size = 0;
  if (PyBytes_AsStringAndSize(bytes.ptr(), &data, &size) != 0) throw py::error_already_set();
  return {reinterpret_cast<const uint8_t*>(data), std::size_t(size)};
}

py::bytes ToPython(const std::vector<uint8_t>& bytes) {
  return py::bytes(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}
