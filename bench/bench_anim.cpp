// The keyframe store's blend of keys of different point counts, as a paint stroke or roto
// shape reads it when a key of 1,000 points and one of 1,500 (three values each, a wandering
// polyline) surround the frame: the polylines matched along their length at 1,000 different
// times, each read computing the blend afresh (no time repeats, so the cache never serves).
// Beside it the blend of two keys of 1,500 points each (value by value), and a second read
// at the same time, which the cache serves. Figures are medians over the rounds, in
// microseconds per read.
//
// Usage: bench_anim [rounds] (default 7).
#include "ZuiAnim.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

const int nTimes = 1000;

double now() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

ZuiIArray<float> wander(int points, float phase) {
    ZuiIArray<float> v;
    v.resize(unsigned(points) * 3);
    for (int p = 0; p < points; p++) {
        v[unsigned(p) * 3] = float(p) * 1.5f + 20 * std::sin(phase + p * 0.05f);
        v[unsigned(p) * 3 + 1] = 500 + 200 * std::sin(phase * 2 + p * 0.013f);
        v[unsigned(p) * 3 + 2] = 0.5f + 0.5f * std::sin(p * 0.1f);
    }
    return v;
}

// Microseconds per read over nTimes distinct times between the keys at 0 and 100.
double readAll(ZuiAnim& a, int repeat) {
    ZuiIArray<float> out;
    double sum = 0;
    const double t0 = now();
    for (int i = 0; i < nTimes; i++) {
        const float t = 0.05f + 99.9f * float(i) / nTimes;
        for (int r = 0; r < repeat; r++) {
            a.get(t, 3, out);
            sum += out[0];
        }
    }
    const double ms = now() - t0;
    if (sum == -1) std::printf("%f", sum); // keeps the reads
    return ms * 1000 / (nTimes * repeat);
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    ZuiAnim unequal(3, nullptr), equal(3, nullptr);
    unequal.addTime(0, 3, wander(1000, 0), 0);
    unequal.addTime(100, 3, wander(1500, 1), 0);
    equal.addTime(0, 3, wander(1500, 0), 0);
    equal.addTime(100, 3, wander(1500, 1), 0);
    std::vector<double> u, e, cached;
    for (int r = 0; r < rounds; r++) {
        u.push_back(readAll(unequal, 1));
        e.push_back(readAll(equal, 1));
        cached.push_back((readAll(equal, 11) * 11 - readAll(equal, 1)) / 10);
    }
    std::printf("Keyframe store reads between two keys at %d times (median of %d rounds), "
                "microseconds per read\n",
                nTimes, rounds);
    std::printf("%-40s %10.2f\n", "1,000 and 1,500 points, matched", median(u));
    std::printf("%-40s %10.2f\n", "1,500 and 1,500 points, value by value", median(e));
    std::printf("%-40s %10.2f\n", "the same time again (cache)", median(cached));
    return 0;
}
