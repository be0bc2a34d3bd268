// The shell adjusters: they give the three shells of a record their shape from colour
// samples. A jut grows a shell until it takes each sample in, a dent shrinks it until each
// sample lies outside; both move only the three radii of the face that holds the sample,
// weighted by how much each of its axes contributes to the sample's direction (getcontrib),
// and find the scale by bisection. remove_inconsistence keeps the shells nested afterwards,
// and the caller recomputes the plane data with primcoef. generate_fakefg derives from the
// screen colour a cloud of assumed foreground colours for the outer shell to leave outside,
// and make_sup_color turns samples into the colours that the spill sponge grows the outer
// shell with.
#include "primatte_internal.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

struct Vec {
    float x, y, z;
};

Vec sub(Vec a, Vec b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec scale(Vec a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
float dot(Vec a, Vec b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec cross(Vec a, Vec b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float length(Vec a) {
    return std::sqrt(dot(a, a));
}
Vec axisDir(int axis) {
    const float* d = pmAxes().dir[axis];
    return {d[0], d[1], d[2]};
}
Vec centerOf(const KEYp& rec) {
    return {rec.center[0], rec.center[1], rec.center[2]};
}
Vec colourOf(const pixel& p) {
    return {float(p.red), float(p.green), float(p.blue)};
}

float clampUnit(float v) {
    return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
}

// The largest scale of the bisections: three times full scale.
const float kSearchTop = 196605.0f;

// Grows (jut) or shrinks (dent) shell s with each sample in turn.
int adjustShell(const pixel samples[], int n, KEYp* rec, int s, bool grow) {
    int moved = 0;
    for (int i = 0; i < n; i++) {
        const pixel& p = samples[i];
        int axes[3];
        getgroup(getsegment(&p, rec->center), axes);
        float R[3];
        for (int k = 0; k < 3; k++) R[k] = rec->shell_radius[s][axes[k]];
        if (pmInsideFace(p, axes, R, *rec) == grow) continue;
        float w[3];
        if (getcontrib(&p, axes, w, rec) < 0) continue;
        if ((grow ? swell_plane : push_plane)(&p, axes, w, R, rec) < 0) continue;
        bool changed = false;
        for (int k = 0; k < 3; k++) {
            float& r = rec->shell_radius[s][axes[k]];
            if (grow ? R[k] > r : R[k] < r) {
                r = R[k];
                changed = true;
            }
        }
        moved += changed;
    }
    return moved;
}

std::atomic<PmColourAlloc> gColourAlloc{nullptr};

} // namespace

bool pmInsideFace(const pixel& p, const int axes[3], const float R[3], const KEYp& rec) {
    const Vec c = centerOf(rec);
    Vec P[3];
    for (int k = 0; k < 3; k++) P[k] = {c.x + axisDir(axes[k]).x * R[k],
                                        c.y + axisDir(axes[k]).y * R[k],
                                        c.z + axisDir(axes[k]).z * R[k]};
    const Vec N = cross(sub(P[2], P[0]), sub(P[1], P[0]));
    const float d = -dot(N, P[0]);
    const float nc = dot(N, c);
    const float den = dot(N, colourOf(p)) - nc;
    return den != 0.0f && -(nc + d) / den > 1.0f;
}

int pmScreenClass(const KEYp& rec, float unit[3]) {
    for (int k = 0; k < 3; k++) unit[k] = rec.center[k] / 65535.0f;
    const float r = unit[0], g = unit[1], b = unit[2];
    const float v = std::max(r, std::max(g, b)), m = std::min(r, std::min(g, b));
    const float sat = v > 0.0f ? (v - m) / v : 0.0f;
    float h = 0.0f;
    if (sat != 0.0f) {
        const float rc = (v - r) / (v - m), gc = (v - g) / (v - m), bc = (v - b) / (v - m);
        if (r == v)
            h = bc - gc;
        else if (g == v)
            h = 2.0f + rc - bc;
        else
            h = 4.0f + gc - rc;
        if (h < 0.0f) h += 6.0f;
    }
    if (sat >= 0.1f) {
        if (h < 0.5f) return 5;
        if (h < 1.5f) return 8;
        if (h < 2.5f) return 4;
        if (h < 3.5f) return 6;
        if (h < 4.5f) return 3;
        if (h < 5.5f) return 7;
        return 5;
    }
    if (v > 0.7f) return 1;
    if (v < 0.3f) return 0;
    return 2;
}

void pmSetColourAlloc(PmColourAlloc alloc) {
    gColourAlloc.store(alloc, std::memory_order_release);
}

extern "C" {

int getcontrib(const pixel* p, int axes[3], float w[3], const KEYp* rec) {
    const Vec D = sub(colourOf(*p), centerOf(*rec));
    const float len = length(D);
    if (len < 1.0f) return -1;
    getgroup(getsegment(p, rec->center), axes);
    const Vec V0 = axisDir(axes[0]), V1 = axisDir(axes[1]), V2 = axisDir(axes[2]);
    const Vec u = scale(D, 1.0f / len);
    const Vec N1 = cross(V0, u);
    if (length(N1) < 0.0001f) {
        w[0] = 1.0f;
        w[1] = w[2] = 0.0f;
        return 1;
    }
    const Vec e = sub(V1, V2);
    const float den1 = dot(N1, e);
    if (den1 > -0.0001f && den1 < 0.0001f) {
        std::fputs("Error : Axis mis-definision (1)\n", stderr);
        return -1;
    }
    const float s = clampUnit(dot(N1, V1) / den1);
    const Vec Q = sub(V1, scale(e, s));
    const Vec N2 = cross(u, N1);
    if (length(N2) < 0.00001f) {
        std::fputs("Error : Axis mis-definision (2)\n", stderr);
        return -1;
    }
    const float den2 = dot(N2, sub(V0, Q));
    if (den2 > -0.00001f && den2 < 0.00001f) {
        std::fputs("Error : Axis mis-definision (3)\n", stderr);
        return -1;
    }
    const float r = clampUnit(dot(N2, V0) / den2);
    w[0] = 1.0f - r;
    w[1] = r * (1.0f - s);
    w[2] = r * s;
    return 1;
}

int swell_plane(const pixel* p, const int axes[3], const float w[3], float R[3],
                const KEYp* rec) {
    float F = kSearchTop, S = kSearchTop;
    do {
        float trial[3];
        for (int k = 0; k < 3; k++) trial[k] = std::max(R[k], w[k] * F);
        const bool inside = pmInsideFace(*p, axes, trial, *rec);
        S = S / 2.0f;
        F = inside ? F - S : F + S;
        if (F > kSearchTop || F < 0.0f) return -1;
    } while (S > 1.0f);
    for (int k = 0; k < 3; k++) R[k] = std::max(R[k], w[k] * F);
    return 1;
}

int push_plane(const pixel* p, const int axes[3], const float w[3], float R[3],
               const KEYp* rec) {
    // A radius bounded by 65535 / (w F): the larger the scale, the smaller the face.
    auto bounded = [&](int k, float F) {
        return w[k] > 0.0f ? std::min(R[k], 65535.0f / (w[k] * F)) : R[k];
    };
    float F = kSearchTop, S = kSearchTop;
    do {
        const float trial[3] = {bounded(0, F), bounded(1, F), bounded(2, F)};
        const bool inside = pmInsideFace(*p, axes, trial, *rec);
        S = S / 2.0f;
        F = inside ? F + S : F - S;
        if (F > kSearchTop || F < 0.0f) return -1;
    } while (S > 0.1f);
    const float last[3] = {bounded(0, F), bounded(1, F), bounded(2, F)};
    for (int k = 0; k < 3; k++) R[k] = last[k];
    return 1;
}

int jut_in(const pixel samples[], int n, KEYp* rec) {
    return adjustShell(samples, n, rec, 0, true);
}
int jut_mid(const pixel samples[], int n, KEYp* rec) {
    return adjustShell(samples, n, rec, 1, true);
}
int jut_out(const pixel samples[], int n, KEYp* rec) {
    return adjustShell(samples, n, rec, 2, true);
}
int dnt_in(const pixel samples[], int n, KEYp* rec) {
    return adjustShell(samples, n, rec, 0, false);
}
int dnt_mid(const pixel samples[], int n, KEYp* rec) {
    return adjustShell(samples, n, rec, 1, false);
}
int dnt_out(const pixel samples[], int n, KEYp* rec) {
    return adjustShell(samples, n, rec, 2, false);
}

void remove_inconsistence(int shell, KEYp* rec) {
    float* in = rec->shell_radius[0];
    float* mid = rec->shell_radius[1];
    float* out = rec->shell_radius[2];
    for (int i = 0; i < 66; i++) {
        switch (shell) {
        case 0:
            if (in[i] > mid[i]) mid[i] = in[i];
            if (mid[i] > out[i]) out[i] = mid[i];
            break;
        case 1:
            if (mid[i] < in[i]) in[i] = mid[i];
            if (mid[i] > out[i]) out[i] = mid[i];
            break;
        case 2:
            if (out[i] < mid[i]) mid[i] = out[i];
            if (mid[i] < in[i]) in[i] = mid[i];
            break;
        default:
            return;
        }
    }
}

int generate_fakefg(pixel** out, const KEYp* rec) {
    const int count = 10000;
    PmColourAlloc alloc = gColourAlloc.load(std::memory_order_acquire);
    // Zeroed memory, so that the alpha the colours do not set is never read unwritten.
    pixel* px = static_cast<pixel*>((alloc ? alloc : std::calloc)(size_t(count), sizeof(pixel)));
    *out = px;
    if (!px) return 0;
    float unit[3];
    const int cls = pmScreenClass(*rec, unit);
    const float* c = rec->center;
    if (cls <= 2) {
        // A sphere of a quarter of full scale around the screen colour.
        const float radius = 16383.75f;
        const double pi = 3.14159265358979323846;
        for (int i = 0; i < 100; i++) {
            const float phi = float(i * pi / 100 - pi / 2);
            const float blue = c[2] + std::sin(phi) * radius;
            const float rho = float(std::cos(phi) * radius);
            for (int j = 0; j < 100; j++) {
                const float theta = float(j * pi / 50);
                pixel& o = px[100 * i + j];
                o.red = pmSat16(c[0] + std::cos(theta) * rho);
                o.green = pmSat16(c[1] + std::sin(theta) * rho);
                o.blue = pmSat16(blue);
            }
        }
        return count;
    }
    // Two blocks of 50 x 100 colours on a grid of levels A (from the middle up, then down)
    // and B, with the screen channel held low: white where B exceeds A.
    float A[50], B[100];
    for (int i = 0; i < 50; i++) A[i] = float(i < 25 ? 25 + i : 49 - i) * (65535.0f / 49.0f);
    for (int j = 0; j < 100; j++) B[j] = float(j < 50 ? 50 + j : 99 - j) * (65535.0f / 99.0f);
    for (int block = 0; block < 2; block++)
        for (int i = 0; i < 50; i++)
            for (int j = 0; j < 100; j++) {
                pixel& o = px[5000 * block + 100 * i + j];
                const float a = A[i], b = B[j];
                if (b > a) {
                    o.red = o.green = o.blue = 65535;
                    continue;
                }
                const float d = std::max(0.0f, b - 6553.5f);
                const float first = block == 0 ? a : b, second = block == 0 ? b : a;
                float r, g, bl;
                if (cls == 3 || cls == 6) {
                    r = first;
                    g = second;
                    bl = d;
                } else if (cls == 4 || cls == 8) {
                    r = first;
                    g = d;
                    bl = second;
                } else { // 5, 7
                    r = d;
                    g = second;
                    bl = first;
                }
                o.red = pmSat16(r);
                o.green = pmSat16(g);
                o.blue = pmSat16(bl);
            }
    return count;
}

int make_sup_color(pixel out[], const pixel samples[], int n, const KEYp* rec) {
    float cu[3];
    const int cls = pmScreenClass(*rec, cu);
    // The screen channel S and the two others X, Y.
    int S = -1, X = 0, Y = 0;
    if (cls == 3) {
        S = 2;
        X = 0;
        Y = 1;
    } else if (cls == 4) {
        S = 1;
        X = 0;
        Y = 2;
    } else if (cls == 5) {
        S = 0;
        X = 1;
        Y = 2;
    }
    for (int i = 0; i < n; i++) {
        const pixel& p = samples[i];
        pixel& o = out[i];
        o.red = p.red;
        o.green = p.green;
        o.blue = p.blue;
        if (S < 0) continue;
        const float d[3] = {float(p.red) - cu[0], float(p.green) - cu[1], float(p.blue) - cu[2]};
        const float L = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        // A sample on the screen colour has no direction: it is kept as it is.
        if (L == 0.0f) continue;
        const float u[3] = {d[0] / L, d[1] / L, d[2] / L};
        const float du = u[X] - u[S], dv = u[Y] - u[S];
        if ((du > -1.0f && du < 1.0f) || (dv > -1.0f && dv < 1.0f)) continue;
        // The colour 2550 beyond where the ray from the screen colour along u makes the
        // larger of the two other channels equal to the screen channel.
        const float T = std::max((cu[S] - cu[X]) / du, (cu[S] - cu[Y]) / dv) + 2550.0f;
        o.red = pmSat16(std::trunc(cu[0] + u[0] * T));
        o.green = pmSat16(std::trunc(cu[1] + u[1] * T));
        o.blue = pmSat16(std::trunc(cu[2] + u[2] * T));
    }
    return n;
}

} // extern "C"
