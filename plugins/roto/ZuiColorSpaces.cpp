// The colour group control's conversions between RGB and its eight spaces.
#include "ZuiColorSpaces.h"

#include <algorithm>

void HSV2RGB(float* r, float* g, float* b, float h, float s, float v) {
    if (s == 0) {
        *r = *g = *b = v;
        return;
    }
    float degrees = h * 360.0f;
    if (degrees == 360.0f) degrees = 0;
    const float x = degrees / 60.0f;
    // Truncated toward zero: a hue just below 0 stays in the first sixth with a negative f.
    // A hue too far out of the circle is left alone before it reaches the conversion.
    if (!(x > -1.0f && x < 6.0f)) return;
    const int i = int(x);
    const float f = x - float(i);
    const float p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (i) {
    case 0: *r = v, *g = t, *b = p; break;
    case 1: *r = q, *g = v, *b = p; break;
    case 2: *r = p, *g = v, *b = t; break;
    case 3: *r = p, *g = q, *b = v; break;
    case 4: *r = t, *g = p, *b = v; break;
    default: *r = v, *g = p, *b = q; break;
    }
}

void RGB2HSL(float* h, float* s, float* l, float r, float g, float b) {
    const float max = std::max(r, std::max(g, b)), min = std::min(r, std::min(g, b));
    *l = max;
    if (!(max > 0)) {
        *h = *s = 0;
        return;
    }
    const float d = max - min;
    *s = d / max;
    if (d == 0) {
        *h = 0;
        return;
    }
    float sixths;
    if (r == max)
        sixths = (g - b) / d;
    else if (g == max)
        sixths = 2 + (b - r) / d;
    else
        sixths = 4 + (r - g) / d;
    float degrees = sixths * 60.0f;
    if (degrees < 0) degrees += 360.0f;
    *h = degrees / 360.0f;
}

void ZuiColorSpaces::RGB2MySpace(float* out, float r, float g, float b) {
    const float hue = m_h;
    RGB2HSL(&m_h, &m_s, &m_v, r, g, b);
    m_t = b - r;
    m_m = (r + b) * 0.5f - g;
    m_a = (r + g + b) / 3.0f;
    switch (m_space) {
    case Red: *out = r; break;
    case Green: *out = g; break;
    case Blue: *out = b; break;
    case Hue: *out = m_h; break;
    case Average: *out = m_a; break;
    case Balance: *out = m_t; break;
    case Saturation:
        // A colour without a hue of its own (a grey) keeps the hue cached before, so that
        // raising its saturation again gives back a colour of that hue.
        *out = m_s;
        if (m_s == 0) m_h = hue;
        break;
    case Magenta: *out = m_m; break;
    default: break;
    }
}

void ZuiColorSpaces::mySpace2RGB(float* r, float* g, float* b, float x) {
    float a = m_a, t = m_t, m = m_m;
    switch (m_space) {
    case Red: *r = x; return;
    case Green: *g = x; return;
    case Blue: *b = x; return;
    case Hue: HSV2RGB(r, g, b, x, m_s, m_v); return;
    case Saturation: HSV2RGB(r, g, b, m_h, x, m_v); return;
    case Average: a = x; break;
    case Balance: t = x; break;
    case Magenta: m = x; break;
    default: return;
    }
    // The inverse of the three forward formulas.
    *r = a + m / 3 - t / 2;
    *g = a - 2 * m / 3;
    *b = a + m / 3 + t / 2;
}
