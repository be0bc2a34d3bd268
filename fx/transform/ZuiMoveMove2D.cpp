// The affine warp inner node: the matrix from the plugs, the pre-scale, the whole-pixel move
// given to the cache's window, the sampling matrix, the domain, the input region and the
// identity.
#include "ZuiMoveMove2D.h"

#include "ZuiCrop.h"
#include "ZuiICache.h"
#include "ZuiMath.h"
#include "ZuiMoveCornerPin.h"
#include "ZuiPreFilter.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cmath>
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

ZUI_DEFINE_NODE_CLASS(ZuiMoveMove2D, "ZuiMoveMove2D", ZuiWarp);

namespace {

// A scale kept away from zero, so that the matrix stays invertible.
float awayFromZero(float s) {
    if (s >= 0 && s < 1e-6f) return 1e-6f;
    if (s < 0 && s >= -1e-6f) return -1e-6f;
    return s;
}

// The floor/ceiling box of four corners mapped through m, held within a billion pixels of
// the origin: a matrix that throws corners past any image (a vanishing aspect or scale)
// leaves room for the offsets that windows and margins add downstream.
ZuiIRect mappedBox(const ZuiM3f& m, const ZuiIRect& r) {
    const double far = 1e9;
    const float cx[4] = {float(r.x1), float(r.x2), float(r.x2), float(r.x1)};
    const float cy[4] = {float(r.y1), float(r.y1), float(r.y2), float(r.y2)};
    double x1 = 1e300, y1 = 1e300, x2 = -1e300, y2 = -1e300;
    for (int i = 0; i < 4; i++) {
        ZuiV2<float> p{cx[i], cy[i]};
        m.transform(p);
        x1 = std::min(x1, double(p.x));
        y1 = std::min(y1, double(p.y));
        x2 = std::max(x2, double(p.x));
        y2 = std::max(y2, double(p.y));
    }
    auto held = [far](double v) { return std::min(std::max(v, -far), far); };
    return ZuiIRect(zuiFloorToInt(held(x1)), zuiFloorToInt(held(y1)), zuiCeilToInt(held(x2)),
                    zuiCeilToInt(held(y2)));
}

} // namespace

ZuiMoveMove2D::ZuiMoveMove2D() {
    addPlugs();
    ZuiIPlug* r = m_cacheOut;
    ZuiIPlug* pi = getPrescaleIn();
    ZuiPlug* m = getMatrix();
    for (int i = XCenter; i < Matrix; i++) m->addDependency(m_table[i]);
    m->addDependencies({m_preFilter->getIn()->cacheId(), m_preFilter->getIn()->dod(),
                        m_settings->xPixelUnit(), m_settings->yPixelUnit()});
    r->cacheId()->addDependencies(
        {m, getOverlap(), m_preFilter->getXFilter(), m_preFilter->getYFilter()});
    r->dod()->addDependencies({r->cacheId(), pi->dod()});
    pi->roi()->addDependencies({r->cacheId(), r->roi(), getOverlap()});
    // The window's right and top count from its corner, which the whole-pixel move sets.
    m_cache->getCrop()->getPlug("_relativeCrop")->set(1);
}

ZuiMoveMove2D::~ZuiMoveMove2D() {}

void ZuiMoveMove2D::computeMatrix() {
    m_preFilter->getIn()->cacheId()->asVoid();
    const float s1 = m_settings->xPixelUnit()->asFloat(), s2 = m_settings->yPixelUnit()->asFloat();
    const float cx = getXCenter()->asFloat() * s1, cy = getYCenter()->asFloat() * s2;
    const float tx = getXPan()->asFloat() * s1, ty = getYPan()->asFloat() * s2;
    const float a = getAspectRatio()->asFloat() * s2 / s1;
    const float angle = getAngle()->asFloat();
    const float xs = awayFromZero(getXScale()->asFloat()),
                ys = awayFromZero(getYScale()->asFloat());
    const float hx = getXShear()->asFloat(), hy = getYShear()->asFloat();

    // Each step applies after the ones before: the order is read from its last letter.
    ZuiM3f m;
    const ZuiName order = getTransformOrder()->asString();
    const char* text = order.isNull() ? "" : order.text();
    for (size_t i = std::strlen(text); i-- > 0;) {
        switch (std::tolower(static_cast<unsigned char>(text[i]))) {
        case 't':
            m.translate(tx, ty);
            break;
        case 'r':
            // In a frame of square pixels.
            if (angle != 0)
                m.translate(-cx, -cy).scale(1 / a, 1).rotate(angle).scale(a, 1).translate(cx, cy);
            break;
        case 's':
            m.translate(-cx, -cy).scale(xs, ys).translate(cx, cy);
            break;
        case 'x':
            m.translate(-cx, -cy).shear(hx, hy).translate(cx, cy);
            break;
        default:
            break;
        }
    }
    if (getInverseTransform()->asInt() && m.invert()) m = ZuiM3f();

    double ax, ay, ox, oy;
    ZuiMoveCornerPin::matrixScale(m_preFilter->getIn()->getDod(), m, ax, ay);
    ax = std::max(ZuiRound(ax, 2), 0.001);
    ay = std::max(ZuiRound(ay, 2), 0.001);
    setPreScale(ax, ay, ox, oy);

    // The whole pixels of the move go to the window, at most 2^30 - 1 of them either way (a
    // huge move puts the image off every frame all the same), so that they negate.
    auto whole = [](float v) {
        const int limit = (1 << 30) - 1;
        return std::min(std::max(zuiFloorToInt(double(v) + 0.5), -limit), limit);
    };
    const int ix = whole(m[2]), iy = whole(m[5]);
    m[2] = ZuiRound(m[2] - float(ix), 2);
    m[5] = ZuiRound(m[5] - float(iy), 2);
    ZuiVCrop* window = m_cache->getCrop();
    window->getLeft()->set(-ix);
    window->getBottom()->set(-iy);

    m_forward = m;
    m_sampling = m;
    m_active = !(m == ZuiM3f()) && m_sampling.invert() == 0;
    if (m_active) {
        m_sampling.scale(float(ax), float(ay));
        m_sampling.translate(float(ox), float(oy));
    } else {
        m_sampling = ZuiM3f();
    }
}

// The sampling map is x' = s0 x + s1 y + s2, y' = s3 x + s4 y + s5. Row r is read by the
// positions with y' in [r - 0.5, r + 1.5) (bilinear) or [r, r + 1) (nearest pixel), which lie
// in the part of the parallelogram the region maps to between those lines; their columns are
// floor(x' - 0.5) and the next one, or the truncation of x'. A row with a margin of a row
// above and below, and the columns with one more on either side and the error of the positions
// in single precision, bound every read. Empty when the map is not finite.
std::vector<ZuiResampler::Columns> ZuiMoveMove2D::columnsRead(const float* s, const ZuiIRect& out,
                                                              const ZuiIRect& in) {
    std::vector<ZuiResampler::Columns> columns;
    for (int i = 0; i < 6; i++)
        if (!std::isfinite(s[i])) return columns;
    const double cx[4] = {double(out.x1), double(out.x2), double(out.x2), double(out.x1)};
    const double cy[4] = {double(out.y1), double(out.y1), double(out.y2), double(out.y2)};
    double px[4], py[4], size = 0;
    for (int i = 0; i < 4; i++) {
        px[i] = s[0] * cx[i] + s[1] * cy[i] + s[2];
        py[i] = s[3] * cx[i] + s[4] * cy[i] + s[5];
        size = std::max({size, std::fabs(s[0] * cx[i]) + std::fabs(s[1] * cy[i]) + std::fabs(s[2]),
                         std::fabs(s[3] * cx[i]) + std::fabs(s[4] * cy[i]) + std::fabs(s[5])});
    }
    // A float position is off by a few units in its last place of the largest term.
    const double slack = 1 + size * 1e-6;
    columns.resize(size_t(std::max(in.height(), 0)));
    for (int r = in.y1; r < in.y2; r++) {
        const double a = r - 0.5 - slack, b = r + 1.5 + slack;
        double lo = HUGE_VAL, hi = -HUGE_VAL;
        auto take = [&](double x) {
            lo = std::min(lo, x);
            hi = std::max(hi, x);
        };
        for (int i = 0; i < 4; i++) {
            if (py[i] >= a && py[i] <= b) take(px[i]);
            const int j = (i + 1) % 4;
            for (const double line : {a, b})
                if ((py[i] - line) * (py[j] - line) < 0)
                    take(px[i] + (line - py[i]) / (py[j] - py[i]) * (px[j] - px[i]));
        }
        ZuiResampler::Columns& c = columns[size_t(r - in.y1)];
        c.x1 = c.x2 = in.x1;
        if (lo > hi) continue; // no read reaches the row
        const double x1 = std::floor(lo - 0.5 - slack), x2 = std::floor(hi + 0.5 + slack) + 2;
        c.x1 = int(std::min(std::max(x1, double(in.x1)), double(in.x2)));
        c.x2 = int(std::min(std::max(x2, double(c.x1)), double(in.x2)));
    }
    return columns;
}

#if defined(__GNUC__) && defined(__x86_64__)
__attribute__((target("avx2"))) int ZuiMoveMove2D::warpEight(float* xs, float* ys, int n, int x,
                                                             float ty0, float ty1) const {
    const __m256 a0 = _mm256_set1_ps(m_sampling[0]), a1 = _mm256_set1_ps(m_sampling[3]);
    const __m256 c0 = _mm256_set1_ps(m_sampling[2]), c1 = _mm256_set1_ps(m_sampling[5]);
    const __m256 t0 = _mm256_set1_ps(ty0), t1 = _mm256_set1_ps(ty1), half = _mm256_set1_ps(0.5f);
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    int k = 0;
    for (; k + 8 <= n; k += 8) {
        const __m256 fx = _mm256_add_ps(
            _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(x + k), lanes)), half);
        _mm256_storeu_ps(xs + k, _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(a0, fx), t0), c0));
        _mm256_storeu_ps(ys + k, _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(a1, fx), t1), c1));
    }
    return k;
}
#else
int ZuiMoveMove2D::warpEight(float*, float*, int, int, float, float) const {
    return 0;
}
#endif

int ZuiMoveMove2D::runStrip(StripJob& job) {
    // The rows the strip pulls through the pre-filter are made only where the output region's
    // reads reach them: nearly a tenth of the rows of a frame turned by 12 degrees is never
    // read.
    const ZuiIRect out(job.x1, job.y1, job.x2, job.y2), in = region();
    const float* s = &m_sampling[0];
    if (out != m_columnsOut || in != m_columnsIn || !std::equal(s, s + 6, m_columnsMatrix)) {
        m_columns = columnsRead(s, out, in);
        m_columnsOut = out;
        m_columnsIn = in;
        std::copy(s, s + 6, m_columnsMatrix);
    }
    const bool narrowed =
        readColumnsOnly && !m_columns.empty() && m_preFilter->needColumns(in.y1, m_columns);
    const int result = ZuiWarpOp<ZuiMoveMove2D>::runStrip(job);
    if (narrowed) m_preFilter->wholeRows();
    return result;
}

int ZuiMoveMove2D::eval(ZuiPlug* p) {
    ZuiIPlug* r = m_cacheOut;
    ZuiIPlug* pi = getPrescaleIn();
    if (p == getMatrix()) {
        computeMatrix();
        p->set(static_cast<void*>(&m_forward));
    } else if (p == r->dod()) {
        r->cacheId()->asVoid();
        const ZuiIRect D = pi->getDod();
        if (D.isEmpty() || !m_active) {
            m_dod = D;
        } else {
            ZuiM3f back = m_sampling;
            m_dod = back.invert() ? D : mappedBox(back, D);
        }
        p->set(static_cast<void*>(&m_dod));
    } else if (p == pi->roi()) {
        r->cacheId()->asVoid();
        const ZuiIRect R = r->getRoi();
        const int ov = getOverlap()->asInt();
        if (!m_active || R.isEmpty()) {
            m_roi = R;
        } else {
            const ZuiIRect b = mappedBox(m_sampling, R);
            const ZuiIRect D = pi->getDod();
            // Grown in 64 bits (a box at the ends of the integers stays where it is), and kept
            // inside the domain: a box beside it gives an empty region on its edge.
            const int64_t o = ov;
            const int x1 =
                int(std::min<int64_t>(std::max<int64_t>(D.x1, b.x1 - o), std::max(D.x1, D.x2)));
            const int y1 =
                int(std::min<int64_t>(std::max<int64_t>(D.y1, b.y1 - o), std::max(D.y1, D.y2)));
            m_roi = ZuiIRect(x1, y1, int(std::max<int64_t>(x1, std::min<int64_t>(D.x2, b.x2 + o))),
                             int(std::max<int64_t>(y1, std::min<int64_t>(D.y2, b.y2 + o))));
        }
        p->set(static_cast<void*>(&m_roi));
    } else if (p == r->cacheId()) {
        getMatrix()->asVoid();
        const ZuiName in = pi->getCacheId();
        if (!m_active) {
            p->set(in);
        } else {
            const float* f = &m_forward[0];
            const ZuiName xf = m_preFilter->getXFilter()->asString();
            const ZuiName yf = m_preFilter->getYFilter()->asString();
            const int trueCrop =
                m_preFilter->getCache()->getCrop()->getPlug("_trueCrop")->asInt() != 0;
            // Named by the matrix the arguments make, the filters and the crop in use, not the
            // arguments: moves making one matrix share the image.
            p->set(makeIdentity("%s(%s,%.10g,%.10g,%.10g,%.10g,%.10g,%.10g,\"%s\",\"%s\",%d,%d)",
                                className().text(), in.text(), f[0], f[1], f[2], f[3], f[4], f[5],
                                xf.isNull() ? "" : xf.text(), yf.isNull() ? "" : yf.text(),
                                getOverlap()->asInt(), trueCrop));
        }
    }
    return ZuiWarpOp<ZuiMoveMove2D>::eval(p);
}
