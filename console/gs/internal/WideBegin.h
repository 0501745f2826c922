// Opens a region of a header compiled for AVX2 (clang and GCC spell it
// apart); WideEnd.h closes it. Included once at the top and once at the end
// of each header of the 8-pixel loops, so no include guard. The functions
// inside run only on hosts that have AVX2 (chosen at run time); lambdas
// take the region's target, which a target attribute on their function
// alone would not give them.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
