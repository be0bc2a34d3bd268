// What the benchmarks of the paint node's saved strokes share: strokes of random walks.
#pragma once

#include "ZuiRStroke.h"
#include "ZuiRetoucher.h"

#include <random>

// Adds to `n` a stroke of tool 1 on every channel at frame 1: a random walk of 200 points
// from a place in 0..2000 by steps of up to 4 pixels each way, pressure(k) at point k; the
// stroke.
template <class Pressure>
ZuiRStroke* addWalkStroke(ZuiRetoucher* n, std::mt19937& random, Pressure pressure) {
    std::uniform_real_distribution<float> step(-4, 4), at(0, 2000);
    ZuiRStroke* s = new ZuiRStroke(n, nullptr);
    s->tool = 1;
    s->mask = 15;
    s->initializeTool();
    float x = at(random), y = at(random);
    for (int k = 0; k < 200; k++) {
        s->addPointValues(k, 1, x, y, pressure(k), 0, 1, 0);
        x += step(random);
        y += step(random);
    }
    n->addStroke(s);
    return s;
}
