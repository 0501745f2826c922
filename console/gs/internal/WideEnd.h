// Closes the AVX2 region that WideBegin.h opened (no include guard).
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
