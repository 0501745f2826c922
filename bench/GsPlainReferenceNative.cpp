// The plain rasteriser at -O3 for the build host's instruction set (see
// bench/CMakeLists.txt); floating point still without contraction, so it
// draws the same pixels. The extensions it was built for are data, read by
// NativeReferenceRuns in the other unit, so no code of this unit runs on a
// host without them.
#include "GsPlainReference.h"

#define GSPLAIN_BUILD native
#include "GsPlainReference.inc"

namespace gsplain {

extern const char kNativeReferenceTarget[];
const char kNativeReferenceTarget[] = ""
#ifdef __SSE4_2__
                                      " sse4.2"
#endif
#ifdef __AVX__
                                      " avx"
#endif
#ifdef __AVX2__
                                      " avx2"
#endif
#ifdef __BMI2__
                                      " bmi2"
#endif
#ifdef __FMA__
                                      " fma"
#endif
#ifdef __AVX512F__
                                      " avx512f"
#endif
#ifdef __AVX512BW__
                                      " avx512bw"
#endif
#ifdef __AVX512VL__
                                      " avx512vl"
#endif
    ;

}  // namespace gsplain
