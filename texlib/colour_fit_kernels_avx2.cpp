// Built with AVX2 code generation (texlib/CMakeLists.txt); runs only where the processor
// has it.
#include "common/portability.h"
#include "texlib/colour_fit_kernels.h"

#ifdef BRINDLE_X86_64
#include "texlib/colour_fit_kernels_simd.h"
#include "texlib/simd_avx2.h"

const ColourFitKernels* Avx2FitKernels() { return &VectorFitKernels<Avx2Vectors>::kKernels; }
#else
const ColourFitKernels* Avx2FitKernels() { return nullptr; }
#endif
