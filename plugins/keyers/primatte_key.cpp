// The key parameter record and the per-pixel key.
//
// The record functions give a record its initial values, its screen colour and simple shell
// shapes, and primcoef turns the radii of the three shells into the plane of every face:
// the normal N, the offset N . (P0 - center) and N . center, so that keying a pixel costs a
// face lookup in integer arithmetic, three dot products and three divisions, with no square
// root and no corner geometry. The pixel functions (primproc, primstatproc, key_npm3,
// primcomposite) only read the record and the axis table.
#include "primatte_internal.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// The key of one pixel before the outer-shell and transparency rules: whether it is
// background outright, and else its crossings in its face.
struct PmPixelKey {
    bool background;
    PmCrossing c;
};

// Runs the inner test on P (the defocused pixel, or A itself) and, when A is another
// object, takes the crossings of A: the tests of both the key and the status colours.
PmPixelKey keyOf(const pixel* a, const pixel* p, const KEYp& rec) {
    PmPixelKey k;
    k.background = true;
    if (iscenter(p, rec.center)) return k;
    k.c = pmCrossing(*p, getsegment(p, rec.center), rec);
    if (k.c.inner >= 1.0f) return k;
    if (p != a) k.c = pmCrossing(*a, getsegment(a, rec.center), rec);
    k.background = false;
    return k;
}

void setPixel(pixel* o, uint16_t r, uint16_t g, uint16_t b, uint16_t a) {
    o->red = r;
    o->green = g;
    o->blue = b;
    o->alpha = a;
}

float dot3(const float n[3], const float p[3]) {
    return n[0] * p[0] + n[1] * p[1] + n[2] * p[2];
}

} // namespace

extern "C" {

void init_KEYp(KEYp* rec) {
    for (int k = 0; k < 3; k++) {
        rec->center[k] = 0.0f;
        rec->color16[k] = 0;
    }
    rec->flags = 0;
    rec->param0 = 0;
    rec->param1 = 5;
    for (int s = 0; s < 3; s++)
        for (int a = 0; a < 66; a++) rec->shell_radius[s][a] = 0.0f;
}

void init_garbwipe(KEYp* rec) {
    static const int32_t initial[12] = {-1, -1, -1, -1, -1, -1, 999999, 999999, -1, -1, -1, -1};
    std::memcpy(rec->garbwipe, initial, sizeof initial);
}

// The identity correction block: no hue turn, value and saturation gains 1, levels 0 to 1
// and gammas 1 in red, green and blue.
static const float kIdentityCorrection[12] = {0, 1, 1, 0, 0, 0, 1, 1, 1, 1, 1, 1};

void init_fg_col(KEYp* rec) {
    std::memcpy(rec->fg_col, kIdentityCorrection, sizeof kIdentityCorrection);
}

void init_bg_col(KEYp* rec) {
    std::memcpy(rec->bg_col, kIdentityCorrection, sizeof kIdentityCorrection);
}

void initialize_data(KEYp* rec) {
    init_KEYp(rec);
    init_garbwipe(rec);
    init_fg_col(rec);
    init_bg_col(rec);
}

void setcentercolor(const uint16_t color[3], KEYp* rec) {
    for (int k = 0; k < 3; k++) rec->center[k] = float(color[k]);
}

void makesphereshape(int radius, int shell, KEYp* rec) {
    if (shell != 0 && shell != 1) shell = 2;
    for (int a = 0; a < 66; a++) rec->shell_radius[shell][a] = float(radius);
}

void makesmallestshape(KEYp* rec) {
    for (int s = 0; s < 3; s++)
        for (int a = 0; a < 66; a++) rec->shell_radius[s][a] = 1.0f;
}

int primcoef(KEYp* rec) {
    for (int s = 0; s < 3; s++)
        for (int g = 0; g < 128; g++) {
            float pts[9], n[3];
            gettripoint(pts, g, rec->shell_radius[s], rec->center);
            getnormal(n, pts);
            const float d = -dot3(n, pts);
            float* plane = rec->face_plane[s][g];
            plane[0] = n[0];
            plane[1] = n[1];
            plane[2] = n[2];
            plane[3] = d;
            const float nc = dot3(n, rec->center);
            rec->face_offset[s][g] = -(nc + d);
            rec->face_center_dot[s][g] = nc;
        }
    return 1;
}

void getgroup(int face, int axes[3]) {
    const PmAxisTable& t = pmAxes();
    for (int k = 0; k < 3; k++) axes[k] = t.faces[face & 127][k];
}

void getcoord(const float radii[66], int axis, float point[3], const float center[3]) {
    const float* dir = pmAxes().dir[axis];
    for (int k = 0; k < 3; k++) point[k] = center[k] + dir[k] * radii[axis];
}

void gettripoint(float points[9], int face, const float radii[66], const float center[3]) {
    const int32_t* axes = pmAxes().faces[face & 127];
    for (int k = 0; k < 3; k++) getcoord(radii, axes[k], points + 3 * k, center);
}

void getnormal(float normal[3], const float points[9]) {
    const float u[3] = {points[6] - points[0], points[7] - points[1], points[8] - points[2]};
    const float v[3] = {points[3] - points[0], points[4] - points[1], points[5] - points[2]};
    normal[0] = u[1] * v[2] - u[2] * v[1];
    normal[1] = u[2] * v[0] - u[0] * v[2];
    normal[2] = u[0] * v[1] - u[1] * v[0];
}

int iscenter(const pixel* p, const float center[3]) {
    const int c[3] = {int(center[0]), int(center[1]), int(center[2])};
    return std::abs(int(p->red) - c[0]) < 5 && std::abs(int(p->green) - c[1]) < 5 &&
           std::abs(int(p->blue) - c[2]) < 5;
}

int getsegment(const pixel* p, const float center[3]) {
    // The offset in double, where pixel minus centre is exact, truncated toward zero.
    const int dr = int(double(p->red) - double(center[0]));
    const int dg = int(double(p->green) - double(center[1]));
    const int db = int(double(p->blue) - double(center[2]));
    const int o = (dr > 0 ? 1 : 0) + (dg > 0 ? 2 : 0) + (db > 0 ? 4 : 0);
    const int X = std::abs(dr), Y = std::abs(dg), Z = std::abs(db);
    const int a = Y, s = X + Z;
    int b, c, t, u;
    if (o == 0 || o == 3 || o == 5 || o == 6) {
        b = X;
        c = Z;
        t = Y + Z;
        u = X + Y;
    } else {
        b = Z;
        c = X;
        t = X + Y;
        u = Y + Z;
    }
    if (a > s) {
        if (a > 3 * s) return o;
        if (t < 3 * b) return o + 32;
        if (u < 3 * c) return o + 64;
        return o + 96;
    }
    if (b > t) {
        if (s < 3 * a) return o + 8;
        if (3 * t < b) return o + 40;
        if (u < 3 * c) return o + 72;
        return o + 104;
    }
    if (c > u) {
        if (s < 3 * a) return o + 16;
        if (t < 3 * b) return o + 48;
        if (c > 3 * u) return o + 80;
        return o + 112;
    }
    if (s > 3 * a) return o + 24;
    if (t > 3 * b) return o + 56;
    if (u > 3 * c) return o + 88;
    return o + 120;
}

void Ecrosspoint(const pixel* p, float t[3], int face, const KEYp* rec) {
    const PmCrossing c = pmCrossing(*p, face & 127, *rec);
    t[0] = c.inner;
    t[1] = c.outer;
    t[2] = c.middle;
}

void primproc(pixel fg[], pixel second[], pixel inner[], pixel replace[], pixel mask[],
              pixel out[], int n, const KEYp* rec) {
    (void)second;
    (void)mask;
    const float* center = rec->center;
    const bool replaceMode = (rec->flags & PM_REPLACE_MODE) != 0;
    for (int i = 0; i < n; i++) {
        const pixel* A = &fg[i];
        const PmPixelKey k = keyOf(A, &inner[i], *rec);
        pixel* o = &out[i];
        if (k.background || k.c.inner >= 1.0f) {
            setPixel(o, 0, 0, 0, 0);
            continue;
        }
        const PmCrossing& c = k.c;
        if (c.outer <= 1.0f) {
            setPixel(o, A->red, A->green, A->blue, 65535);
            continue;
        }
        const float a1 = (1.0f - c.inner) / (c.outer - c.inner);
        const float a2 = c.middle <= 1.0f ? 1.0f : (1.0f - c.inner) / (c.middle - c.inner);
        const uint16_t av[3] = {A->red, A->green, A->blue};
        const uint16_t cv[3] = {replace[i].red, replace[i].green, replace[i].blue};
        uint16_t ov[3];
        for (int ch = 0; ch < 3; ch++) {
            // A pushed out along the ray from the centre onto the outer shell, kept as a
            // whole number in float: its value may lie beyond 65535.
            float e = std::trunc(center[ch] + (float(av[ch]) - center[ch]) * c.outer);
            if (!(e > 0.0f)) e = 0.0f;
            if (replaceMode)
                ov[ch] = pmSat16(e);
            else
                ov[ch] = pmSat16(float(cv[ch]) + (e - float(cv[ch])) * a1);
        }
        setPixel(o, ov[0], ov[1], ov[2], c.midFlag ? pmSat16(a2 * 65535.0f) : 65535);
    }
}

void primstatproc(pixel fg[], pixel inner[], pixel other[], pixel mask[], pixel out[], int n,
                  const KEYp* rec) {
    (void)other;
    for (int i = 0; i < n; i++) {
        pixel* o = &out[i];
        if (mask[i].green != 0) {
            setPixel(o, 65535, 0, 0, 0);
            continue;
        }
        const PmPixelKey k = keyOf(&fg[i], &inner[i], *rec);
        if (k.background)
            setPixel(o, 0, 0, 0, 0);
        else if (k.c.outer <= 1.0f)
            setPixel(o, 0, 0, 65535, 65535);
        else if (k.c.midFlag)
            setPixel(o, 0, 65535, 0, 65535);
        else
            setPixel(o, 0, 65535, 65535, 65535);
    }
}

void key_npm3(const pixel* p, pixel* out, pixel* matte, const KEYp* rec) {
    matte->red = 0;
    matte->blue = 0;
    const PmPixelKey k = keyOf(p, p, *rec);
    if (k.background) {
        setPixel(out, 0, 0, 0, 0);
        matte->blue = matte->alpha = 0;
        return;
    }
    const PmCrossing& c = k.c;
    if (c.outer <= 1.0f) {
        setPixel(out, p->red, p->green, p->blue, 65535);
        matte->blue = matte->alpha = 65535;
        return;
    }
    const float* center = rec->center;
    const uint16_t pv[3] = {p->red, p->green, p->blue};
    uint16_t ov[3];
    for (int ch = 0; ch < 3; ch++)
        ov[ch] = pmSat16(center[ch] + (float(pv[ch]) - center[ch]) * c.outer);
    const float a1 = (1.0f - c.inner) / (c.outer - c.inner);
    const float a2 = c.middle <= 1.0f ? 1.0f : (1.0f - c.inner) / (c.middle - c.inner);
    const uint16_t alpha = pmSat16(65535.0f * a2);
    setPixel(out, ov[0], ov[1], ov[2], alpha);
    matte->alpha = alpha;
    matte->blue = pmSat16(65535.0f * a1);
}

void primcomposite(pixel fg[], const pixel bg[], int n) {
    for (int i = 0; i < n; i++) {
        const uint32_t a = fg[i].alpha;
        auto mix = [a](uint32_t f, uint32_t b) {
            return uint16_t((b * (65536u - a) + f * (a + 1u)) >> 16);
        };
        fg[i].red = mix(fg[i].red, bg[i].red);
        fg[i].green = mix(fg[i].green, bg[i].green);
        fg[i].blue = mix(fg[i].blue, bg[i].blue);
    }
}

} // extern "C"
