// The roto benchmarks' shapes: a new shape of a RotoShape node whose vertices lie on a wavy
// circle (radius `radius` + `wave` sin(7a)), their tangents smooth, the hole ring scaled by
// `hole` and the soft-edge ring by `soft` about the centre.
#pragma once

#include "ZuitpRotoShape.h"
#include "ZuitpVertex.h"

#include <cmath>
#include <cstring>

inline void addWavyShape(ZuitpRotoShape* r, double cx, double cy, int vertices, double radius, double wave,
                         double hole, double soft) {
    r->createShape();
    r->setCurrentShape(r->getNbShapes() - 1);
    for (int i = 0; i < vertices; i++) {
        const double a = 2 * M_PI * i / vertices, rad = radius + wave * std::sin(7 * a);
        ZuitpVertex::VData d;
        std::memset(&d, 0, sizeof d);
        for (int ring = 0; ring < 3; ring++) {
            float* v = d.values() + 8 * ring;
            const double k = ring == 2 ? soft : ring == 1 ? hole : 1.0;
            v[0] = float(cx + k * rad * std::cos(a)), v[1] = float(cy + k * rad * std::sin(a));
            v[2] = 1, v[4] = 1, v[6] = 1, v[7] = 1;
        }
        d.values()[24] = 1;
        r->createVertex(unsigned(i))->setKey(0, d, 0);
    }
}
