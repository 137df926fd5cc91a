/*
 * Instantiates the shared vector kernels with the SSE2 vector type, or yields nullptr where
 * BRINDLE_X86_64 is undefined.
 */
#include "common/portability.h"
#include "texlib/colour_fit_kernels.h"

#ifdef BRINDLE_X86_64
#include "texlib/colour_fit_kernels_simd.h"
#include "texlib/simd_sse2.h"

const ColourFitKernels* Sse2FitKernels() { return &VectorFitKernels<Sse2Vectors>::kKernels; }
#else
const ColourFitKernels* Sse2FitKernels() { return nullptr; }
#endif
