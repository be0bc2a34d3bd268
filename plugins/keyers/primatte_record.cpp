// Record utilities and colour tools of the keying library: copying and blending whole key
// records, the hue-saturation-value colour matrix, the colour correction of pixel rows with
// a record's foreground and background correction blocks, and the plane data in a second
// scaling (positions divided by full scale).
//
// A correction block is twelve floats: hue turn (radians), value gain, saturation gain, low
// levels red, green, blue, high levels red, green, blue, gammas red, green, blue; levels are
// fractions of full scale.
#include "primatte_internal.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

void matMul(float out[9], const float a[9], const float b[9]) {
    float r[9];
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            r[3 * i + j] = a[3 * i] * b[j] + a[3 * i + 1] * b[3 + j] + a[3 * i + 2] * b[6 + j];
    std::memcpy(out, r, sizeof r);
}

// Inverts a 3x3 matrix in place by Gauss-Jordan elimination without pivoting (the luma
// matrix it serves has non-zero pivots).
void invertInPlace(float m[9]) {
    for (int k = 0; k < 3; k++) {
        const float pivot = m[3 * k + k];
        m[3 * k + k] = 1.0f;
        for (int j = 0; j < 3; j++) m[3 * k + j] /= pivot;
        for (int i = 0; i < 3; i++) {
            if (i == k) continue;
            const float f = m[3 * i + k];
            m[3 * i + k] = 0.0f;
            for (int j = 0; j < 3; j++) m[3 * i + j] -= f * m[3 * k + j];
        }
    }
}

bool isIdentityBlock(const float block[12]) {
    static const float identity[12] = {0, 1, 1, 0, 0, 0, 1, 1, 1, 1, 1, 1};
    for (int k = 0; k < 12; k++)
        if (block[k] != identity[k]) return false;
    return true;
}

// v truncated toward zero, held within +-2^27 first: far outside any level or product the
// corrections use, and three such values still add up inside an int.
int boundedInt(float v) {
    const float lim = 134217728.0f;
    if (!(v > -lim)) return -134217728;
    return v < lim ? int(v) : 134217728;
}

// The levels-and-gamma curve of one channel at full scale `top` (255 or 65535): the input
// spread from the low to the high level, then raised to 1 / gamma. The 8-bit curve clamps
// the levels to 0..255 before spreading; the full-scale one clamps only the spread value.
template <class T>
void buildCurve(T* curve, int top, float low, float high, float gamma, bool clampLevels) {
    int lo = boundedInt(low * float(top)), hi = boundedInt(high * float(top));
    if (clampLevels) {
        lo = lo < 0 ? 0 : lo > top ? top : lo;
        hi = hi < 0 ? 0 : hi > top ? top : hi;
    }
    for (int i = 0; i <= top; i++) {
        float x = std::trunc(float(lo) + float(hi - lo) / float(top) * float(i));
        if (!(x > 0.0f)) x = 0.0f;
        if (x > float(top)) x = float(top);
        if (x == 0.0f) {
            curve[i] = 0;
            continue;
        }
        const float v = float(top) * std::pow(x / float(top), 1.0f / gamma);
        curve[i] = !(v > 0.0f) ? T(0) : v >= float(top) ? T(top) : T(v);
    }
}

// Corrects n 8-bit pixels (alpha, blue, green, red) with a block, through nine tables of
// the matrix's products and one curve per channel.
void correct8(unsigned char out[][4], const unsigned char in[][4], int n, const float blk[12]) {
    float m[9];
    makehsvmatrix(m, blk[0], blk[2], blk[1]);
    int table[9][256];
    for (int e = 0; e < 9; e++)
        for (int i = 0; i < 256; i++) table[e][i] = boundedInt(m[e] * float(i));
    unsigned char curve[3][256];
    for (int ch = 0; ch < 3; ch++) buildCurve(curve[ch], 255, blk[3 + ch], blk[6 + ch], blk[9 + ch], true);
    for (int i = 0; i < n; i++) {
        const int r = in[i][3], g = in[i][2], b = in[i][1];
        unsigned char o[3];
        for (int ch = 0; ch < 3; ch++) {
            int v = table[3 * ch][r] + table[3 * ch + 1][g] + table[3 * ch + 2][b];
            v = v < 0 ? 0 : v > 255 ? 255 : v;
            o[ch] = curve[ch][v];
        }
        out[i][0] = in[i][0];
        out[i][1] = o[2];
        out[i][2] = o[1];
        out[i][3] = o[0];
    }
}

// Corrects n pixels with a block: the matrix in float, then one curve of 65536 entries per
// channel. The identity block copies.
void correct16(pixel out[], const pixel in[], int n, const float blk[12]) {
    if (isIdentityBlock(blk)) {
        std::memmove(out, in, sizeof(pixel) * size_t(n > 0 ? n : 0));
        return;
    }
    float m[9];
    makehsvmatrix(m, blk[0], blk[2], blk[1]);
    std::vector<uint16_t> curves(3 * 65536);
    for (int ch = 0; ch < 3; ch++)
        buildCurve(&curves[size_t(ch) * 65536], 65535, blk[3 + ch], blk[6 + ch], blk[9 + ch],
                   false);
    for (int i = 0; i < n; i++) {
        const float r = in[i].red, g = in[i].green, b = in[i].blue;
        uint16_t o[3];
        for (int ch = 0; ch < 3; ch++) {
            const float v = m[3 * ch] * r + m[3 * ch + 1] * g + m[3 * ch + 2] * b;
            o[ch] = curves[size_t(ch) * 65536 + pmSat16(v)];
        }
        out[i].alpha = in[i].alpha;
        out[i].red = o[0];
        out[i].green = o[1];
        out[i].blue = o[2];
    }
}

float blend(float a, float b, float v, float w) {
    return a * v + b * w;
}

} // namespace

extern "C" {

void copyKEYp(KEYp* dst, const KEYp* src) {
    if (dst != src) std::memcpy(dst, src, sizeof(KEYp));
}

void weightave(KEYp* out, const KEYp* a, const KEYp* b, float w) {
    const float v = 1.0f - w;
    for (int k = 0; k < 3; k++) {
        out->center[k] = blend(a->center[k], b->center[k], v, w);
        out->color16[k] = pmSat16(float(b->color16[k]) * w + float(a->color16[k]) * v);
    }
    out->flags = 0;
    out->param0 = a->param0;
    out->param1 = a->param1;
    if (out != a) {
        std::memcpy(out->name0, a->name0, sizeof out->name0);
        std::memcpy(out->name1, a->name1, sizeof out->name1);
    }
    for (int s = 0; s < 3; s++)
        for (int i = 0; i < 66; i++)
            out->shell_radius[s][i] = blend(a->shell_radius[s][i], b->shell_radius[s][i], v, w);
    for (int k = 0; k < 12; k++) {
        out->fg_col[k] = blend(a->fg_col[k], b->fg_col[k], v, w);
        out->bg_col[k] = blend(a->bg_col[k], b->bg_col[k], v, w);
        // In double, where every 32-bit value and its blend are exact enough to truncate.
        out->garbwipe[k] = int32_t(double(a->garbwipe[k]) * v + double(b->garbwipe[k]) * w);
    }
}

void makehsvmatrix(float out[9], float hue, float saturation, float value) {
    static const float luma[9] = {0.3f, 0.59f, 0.11f, 0.7f, -0.59f, -0.11f, -0.3f, -0.59f, 0.89f};
    float inverse[9];
    std::memcpy(inverse, luma, sizeof luma);
    invertInPlace(inverse);
    const float c = std::cos(hue), s = std::sin(hue);
    const float rotate[9] = {1, 0, 0, 0, c, s, 0, -s, c};
    const float gains[9] = {value, 0, 0, 0, saturation, 0, 0, 0, saturation};
    float m[9];
    matMul(m, rotate, luma);
    matMul(m, gains, m);
    matMul(out, inverse, m);
}

void guifg_colcor(unsigned char out[][4], const unsigned char in[][4], int n, const KEYp* rec) {
    correct8(out, in, n, rec->fg_col);
}

void guibg_colcor(unsigned char out[][4], const unsigned char in[][4], int n, const KEYp* rec) {
    correct8(out, in, n, rec->bg_col);
}

void fg_colcor(pixel out[], const pixel in[], int n, const KEYp* rec) {
    correct16(out, in, n, rec->fg_col);
}

void bg_colcor(pixel out[], const pixel in[], int n, const KEYp* rec) {
    correct16(out, in, n, rec->bg_col);
}

void gettripoint_sim(float points[9], int face, const float radii[66], const float center[3]) {
    gettripoint(points, face, radii, center);
}

void getnormal_sim(float normal[3], const float points[9]) {
    const float u[3] = {(points[6] - points[0]) / 65535.0f, (points[7] - points[1]) / 65535.0f,
                        (points[8] - points[2]) / 65535.0f};
    const float v[3] = {(points[3] - points[0]) / 65535.0f, (points[4] - points[1]) / 65535.0f,
                        (points[5] - points[2]) / 65535.0f};
    normal[0] = u[1] * v[2] - u[2] * v[1];
    normal[1] = u[2] * v[0] - u[0] * v[2];
    normal[2] = u[0] * v[1] - u[1] * v[0];
}

int primcoef_simulation(KEYp* rec) {
    for (int s = 0; s < 3; s++)
        for (int g = 0; g < 128; g++) {
            float pts[9], n[3];
            gettripoint_sim(pts, g, rec->shell_radius[s], rec->center);
            getnormal(n, pts);
            const float np0 = n[0] * pts[0] + n[1] * pts[1] + n[2] * pts[2];
            const float nc = n[0] * rec->center[0] + n[1] * rec->center[1] + n[2] * rec->center[2];
            const float d = -np0 / 65535.0f;
            float* plane = rec->face_plane[s][g];
            plane[0] = n[0];
            plane[1] = n[1];
            plane[2] = n[2];
            plane[3] = d;
            rec->face_offset[s][g] = -(nc / 65535.0f + d);
            rec->face_center_dot[s][g] = nc / 65535.0f;
        }
    return 1;
}

} // extern "C"
