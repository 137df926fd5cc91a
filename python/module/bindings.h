// The parts of the module brindle._brindle, each adding its classes and functions.
#pragma once
#include <pybind11/pybind11.h>

void BindOptions(pybind11::module_& module);
void BindArchives(pybind11::module_& module);
void BindRuns(pybind11::module_& module);
void BindFormats(pybind11::module_& module);
