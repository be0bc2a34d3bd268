// What the processor offers beyond the baseline instruction set, asked once per process: the
// loops with hand-written AVX2 or AVX-512 steps choose them at run time by these plain tests
// (they need no loader support, so the sanitizer builds and clang's have the steps too).
// Header only, for every library.
//
// The tree is compiled with floating-point contraction off (CMakeLists.txt): a multiply
// followed by an add stays two roundings in the AVX-512 steps too, whose instruction set has
// fused multiply-adds, so that every path gives the same pixels.
#pragma once

#if defined(__GNUC__) && defined(__x86_64__)
// Whether the processor has AVX2.
inline bool zuHaveAvx2() {
    static const bool have = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return have;
}
// Whether the processor has the AVX-512 foundation with its byte-and-word, vector-length and
// doubleword-and-quadword extensions (the steps use 16-bit lanes and 256-bit forms too).
inline bool zuHaveAvx512() {
    static const bool have = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0 &&
               __builtin_cpu_supports("avx512vl") != 0 && __builtin_cpu_supports("avx512dq") != 0;
    }();
    return have;
}

// The target of the AVX-512 steps: the extensions zuHaveAvx512 asks for.
#define ZU_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512dq")))
// Put around AVX-512 steps: GCC 12 takes the undefined vectors that some of its AVX-512
// intrinsics start their results from for values read before they are set, and warns; none
// is read.
#if defined(__clang__)
#define ZU_AVX512_BEGIN
#define ZU_AVX512_END
#else
#define ZU_AVX512_BEGIN                                                                            \
    _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wmaybe-uninitialized\"")
#define ZU_AVX512_END _Pragma("GCC diagnostic pop")
#endif
#else
inline bool zuHaveAvx2() {
    return false;
}
inline bool zuHaveAvx512() {
    return false;
}
#endif
