// Windows-style 32-bit status codes returned by the texture-format library.
#pragma once
#include <cstdint>

using TexStatus = int32_t;

constexpr TexStatus kTexOk = 0;
constexpr TexStatus kTexFail = static_cast<TexStatus>(0x80004005u);            // E_FAIL
constexpr TexStatus kTexOutOfMemory = static_cast<TexStatus>(0x8007000Eu);     // E_OUTOFMEMORY
constexpr TexStatus kTexNotImplemented = static_cast<TexStatus>(0x80004001u);  // E_NOTIMPL
constexpr TexStatus kTexInvalidCall = static_cast<TexStatus>(0x8876086Cu);     // D3DERR_INVALIDCALL
