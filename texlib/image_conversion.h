// The image-conversion step behind block encoding: a filter request, format handlers and
// same-size conversion with optional in-block dithering.
#pragma once
#include <cstdint>

#include "texlib/status.h"
#include "texlib/surface_io.h"

constexpr uint32_t kImageFilterNone = 1;
constexpr uint32_t kImageFilterTriangle = 4;
constexpr uint32_t kImageFilterDither = 0x80000;

// Converts source.rect into destination.rect (equal sizes, so nothing is resampled).
// Reports the reason for a refusal on the debug channel.
TexStatus ConvertImage(const DestinationSurface& destination, const SourceSurface& source, uint32_t filter,
                       uint32_t flags, float alphaThreshold, int workers = 1);

// Debug-channel report of a format no handler exists for; returns E_FAIL.
TexStatus ReportUnsupportedFormat();
