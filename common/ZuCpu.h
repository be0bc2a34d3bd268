// What the processor offers beyond the baseline instruction set, asked once per process: the
// loops with hand-written AVX2 steps choose them at run time by this plain test (it needs no
// loader support, so the sanitizer builds and clang's have the steps too). Header only, for
// every library.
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
#else
inline bool zuHaveAvx2() {
    return false;
}
#endif
