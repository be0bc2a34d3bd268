// What the files of the keying library share beyond its C interface: the axis table, the
// float-to-16-bit conversion, the plane crossings of a pixel and the face test for trial
// radii. Tests include it too, to reach the axis table's raw vertices.
#pragma once

#include "primatte.h"

#include <cstddef>
#include <cstdint>

static_assert(sizeof(KEYp) == 10696, "KEYp must have no hidden padding");

// The axis table: 66 unit directions around the centre and, per face id, the three axes
// its triangle spans.
struct PmAxisTable {
    float dir[66][3];
    int32_t faces[128][3];
};

// Builds the table's vertices before they are pushed onto the unit sphere, and its faces.
void pmBuildAxes(float vertices[66][3], int32_t faces[128][3]);

// The process's table, built the first time it is asked for (by gen_axtable or by any
// reader) and never changed afterwards, so no reader can see it half built.
const PmAxisTable& pmAxes();

// v truncated toward zero and held to 0..65535; a NaN gives 0.
inline uint16_t pmSat16(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 65535.0f) return 65535;
    return uint16_t(v);
}

// The crossing parameters of a pixel with the three shells in one face, from the plane data
// of primcoef: t > 1 inside a shell, t <= 1 on or outside it, 0 where the pixel's offset is
// parallel to the face. `midFlag` is set when the middle shell's denominator is 0 or the
// pixel lies inside the middle shell.
struct PmCrossing {
    float inner, outer, middle;
    bool midFlag;
};

inline float pmCrossingOf(const KEYp& rec, int shell, int face, float r, float g, float b,
                          bool* zero) {
    const float* n = rec.face_plane[shell][face];
    // The same order of operations as primcoef's N . P0, so that a pixel exactly on a
    // corner of the face gives exactly 1.
    const float den = n[0] * r + n[1] * g + n[2] * b - rec.face_center_dot[shell][face];
    *zero = den == 0.0f;
    return *zero ? 0.0f : rec.face_offset[shell][face] / den;
}

inline PmCrossing pmCrossing(const pixel& p, int face, const KEYp& rec) {
    const float r = float(p.red), g = float(p.green), b = float(p.blue);
    bool zero;
    PmCrossing c;
    c.inner = pmCrossingOf(rec, 0, face, r, g, b, &zero);
    c.outer = pmCrossingOf(rec, 2, face, r, g, b, &zero);
    c.middle = pmCrossingOf(rec, 1, face, r, g, b, &zero);
    c.midFlag = zero || c.middle > 1.0f;
    return c;
}

// Whether p lies inside the face spanned by `axes` with the trial radii R (the corners are
// the centre moved along each axis by its radius). The plane is computed here, so the test
// sees the radii given even when the record's plane data are stale.
bool pmInsideFace(const pixel& p, const int axes[3], const float R[3], const KEYp& rec);

// The screen colour's class from its hue, saturation and value: 0 dark, 1 bright, 2 grey,
// 3 blue, 4 green, 5 red, 6 cyan, 7 magenta, 8 yellow. `unit` receives center / 65535.
int pmScreenClass(const KEYp& rec, float unit[3]);

// The allocation behind generate_fakefg's colours (calloc unless a test sets another, to
// see the function answer 0 colours when it fails); nullptr restores calloc.
using PmColourAlloc = void* (*)(size_t count, size_t size);
void pmSetColourAlloc(PmColourAlloc alloc);
