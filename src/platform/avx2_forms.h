// Kernels with an AVX2 form keep it in a file of its own compiled for AVX2 (GCC on x86-64; other
// compilers and the web build have the baseline form only) and call it only where the processor
// has AVX2, checked once.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define ZB_AVX2_FORMS 1
#endif

namespace zb {

inline bool CpuHasAvx2() {
#if defined(ZB_AVX2_FORMS)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
#else
    return false;
#endif
}

}  // namespace zb
