// The clock of the benchmarks and the median of their figures.
#pragma once

#include <algorithm>
#include <chrono>
#include <sys/resource.h>
#include <vector>

// Milliseconds of a steady clock.
inline double now() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The median of the figures; -1 when there are none.
inline double median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Processor time in milliseconds, user and system, of every thread of this process
// (RUSAGE_SELF) or of its children waited for (RUSAGE_CHILDREN).
inline double processorMs(int who = RUSAGE_SELF) {
    struct rusage u;
    getrusage(who, &u);
    return (double(u.ru_utime.tv_sec) + double(u.ru_stime.tv_sec)) * 1e3 +
           (double(u.ru_utime.tv_usec) + double(u.ru_stime.tv_usec)) * 1e-3;
}
