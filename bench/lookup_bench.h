// What the benchmarks of lookup operators share: the time to build one 16-bit table of red
// again after a setting changes.
#pragma once

#include "ZuiLookup.h"
#include "bench_frame.h"

#include <vector>

// The median ms of building n's red table again after change(r) alters a setting in round r:
// rounds + 1 rounds, the first of which is not kept; -1 when a build made no table.
template <class Change> double redTableMs(ZuiLookup* n, int rounds, Change change) {
    std::vector<double> builds;
    for (int r = 0; r <= rounds; r++) {
        change(r);
        const double t0 = now();
        if (!n->getEntry(3) || !n->getEntry(3)->getTable()) return -1;
        if (r > 0) builds.push_back(now() - t0);
    }
    return median(builds);
}
