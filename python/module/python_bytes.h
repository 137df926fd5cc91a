// Bytes between Python and the library.
#pragma once
#include <pybind11/pybind11.h>

#include <cstdint>
#include <span>
#include <vector>

// The bytes of a Python bytes object, valid while it lives.
std::span<const uint8_t> BytesOf(const pybind11::bytes& bytes);
pybind11::bytes ToPython(const std::vector<uint8_t>& bytes);
