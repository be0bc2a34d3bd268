// Shared by the keying library's tests: pixels, a record with three spherical shells around
// a screen colour, and the key of one pixel.
#pragma once

#include "primatte_internal.h"

#include <cstdint>
#include <cstring>

inline pixel pmPx(int r, int g, int b, int a = 0) {
    return pixel{uint16_t(r), uint16_t(g), uint16_t(b), uint16_t(a)};
}

inline bool pmSame(const pixel& a, const pixel& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

// A record with its initial values, screen colour (r, g, b) and spherical shells of the
// given radii (inner, middle, outer), its plane data computed.
inline KEYp pmSphereRecord(int r, int g, int b, float inner, float middle, float outer) {
    KEYp rec{};
    gen_axtable();
    initialize_data(&rec);
    const uint16_t c[3] = {uint16_t(r), uint16_t(g), uint16_t(b)};
    setcentercolor(c, &rec);
    const float radii[3] = {inner, middle, outer};
    for (int s = 0; s < 3; s++)
        for (int a = 0; a < 66; a++) rec.shell_radius[s][a] = radii[s];
    primcoef(&rec);
    return rec;
}

// The key of A with no defocused pixel (the inner test on A itself) and replacement colour C.
inline pixel pmKey(const KEYp& rec, pixel A, pixel C = pixel{0, 0, 0, 0}) {
    pixel out{};
    primproc(&A, &A, &A, &C, &A, &out, 1, &rec);
    return out;
}

// The crossing parameters (inner, outer, middle) of p in the face that holds it.
struct PmTs {
    float inner, outer, middle;
};
inline PmTs pmCrossings(const KEYp& rec, const pixel& p) {
    float t[3];
    Ecrosspoint(&p, t, getsegment(&p, rec.center), &rec);
    return {t[0], t[1], t[2]};
}
