// Kernels with an AVX2 form keep it in a file of its own compiled for AVX2 (GCC on x86-64; other
// compilers and the web build have the baseline form only) and call it only where the processor
// has AVX2, checked once.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define ZB_AVX2_FORMS 1
#include <cpuid.h>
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

inline bool CpuHasSsse3() {
#if defined(ZB_AVX2_FORMS)
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    return ssse3;
#else
    return false;
#endif
}

// BMI2's bit gather (pext) in one fast instruction: Intel processors with BMI2, AMD from Zen 3
// (family 19h) on; earlier AMD processors run it in microcode, dozens of times slower.
inline bool CpuHasFastPext() {
#if defined(ZB_AVX2_FORMS)
    static const bool fast = [] {
        if (!__builtin_cpu_supports("bmi2")) return false;
        if (!__builtin_cpu_is("amd")) return true;
        unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
        if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
        const unsigned family = ((eax >> 8) & 0xF) + ((eax >> 20) & 0xFF);
        return family >= 0x19;
    }();
    return fast;
#else
    return false;
#endif
}

}  // namespace zb
