// The parts of the module brindle._brindle, each adding its classes and functions.
#pragma once
#include <pybind11/pybind11.h>

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

void BindOptions(pybind11::module_& module);
void BindArchives(pybind11::module_& module);
void BindRuns(pybind11::module_& module);
void BindFormats(pybind11::module_& module);

// The bytes of a Python bytes object, valid while it lives.
std::span<const uint8_t> BytesOf(const pybind11::bytes& bytes);
pybind11::bytes ToPython(const std::vector<uint8_t>& bytes);
