// Motion blur of a matrix transform: the slice count from the travel, the table of jittered
// moments and the pre-scale, the regions, the identity with the sharpening of the cached
// input for short motions.
#include "ZuiMotion.h"

#include "ZuiGlobals.h"
#include "ZuiMDA.h"
#include "ZuiMath.h"
#include "ZuiMove.h"
#include "ZuiMoveCornerPin.h"
#include "ZuiPreFilter.h"

#include <cmath>
#include <cstring>

// Turns the motion measured by a ZuiMove into the table of matrices the warp samples. Evaluating
// the Move's matrix plug fills its motion record, so eval and buildTable pull that plug, directly
// or through the matrices plug, before they read motion(). The travel in the record gives the
// slice count, buildTable fills 32 moments per slice, and the input region is the area those
// moments reach. The blurred domain is taken straight from the record.
ZUI_DEFINE_CLASS_NAME(ZuiMotion, "ZuiMotion2D", ZuiTCache);

namespace {

ZuiPlug* sharpnessKey() {
    return ZuiGlobals::ref(ZuiName("script.motionSharpness"), ZuiPlug::FloatType, 1);
}

// The hash words of the Move's digest: w0, w1 the low and high halves of the first word.
void words(const unsigned long long h[3], unsigned w[6]) {
    // A digest word 0x1122334455667788 gives 0x55667788 in the even slot and 0x11223344 in the odd
    // one; the callers then pass each pair on high half first.
    for (int i = 0; i < 3; i++) {
        w[2 * i] = unsigned(h[i] & 0xffffffffu);
        w[2 * i + 1] = unsigned(h[i] >> 32);
    }
}

} // namespace

ZuiMotion::ZuiMotion(ZuiMove* move) : m_move(move) {
    addPlugs();
    ZuiIPlug* r = m_cacheOut;
    ZuiIPlug* pi = getPrescaleIn();
    ZuiPlug* matrix = move->getMatrix();
    // What this node describes follows from the Move's matrix, so a change there makes the
    // moments, identity, domain, slice count and overlap stale together.
    matrix->addDependents({getMatrices(), r->cacheId(), r->dod(), getMaxSamples(), getOverlap()});
    getMatrices()->addDependency(getMaxSamples());
    r->cacheId()->addDependencies({getOverlap(), m_preFilter->getXFilter(),
                                   m_preFilter->getYFilter(), sharpnessKey(), getMatrices()});
    pi->roi()->addDependencies({r->roi(), getMatrices(), getOverlap()});
    getOverlap()->addDependency(move->getExtraFilter());
    getOverlap()->unset();
    getMaxSamples()->unset();
}

ZuiMotion::~ZuiMotion() {}

unsigned ZuiMotion::hashOf(unsigned x, unsigned y) {
    // The last four arguments are constants, so the moment picked depends on the sample position
    // alone.
    return ZuiMDA::teaHash32(x, y, 0x9e3779b9u, 0x7f4a7c15u, 0x85ebca6bu, 0xc2b2ae35u);
}

void ZuiMotion::buildTable() {
    m_in->cacheId()->asVoid();
    const ZuiIRect d = m_in->getDod();
    // Evaluated for its side effect: it refills the record that the next line refers to.
    m_move->getMatrix()->asVoid();
    const ZuiMove::MotionRecord& mo = m_move->motion();
    m_count = std::max(getMaxSamples()->asInt(), 1);
    // At least one slice means at least 32 moments, so the division by n - 1 below never meets
    // zero.
    const int n = 32 * m_count;
    m_moments.assign(size_t(n), ZuiM3f());
    unsigned w[6];
    words(mo.hash, w);
    double sx = 0, sy = 0;
    for (int j = 0; j < n; j++) {
        const unsigned h = ZuiMDA::teaHash32(w[1] + unsigned(j), w[0], w[3], w[2], w[5], w[4]);
        // The hash places moment j at random inside step j, so entries 32k to 32k + 31 stay in
        // slice k, the block warp draws from. With one slice, timing 1 and offset 0, moment 0
        // falls between 0 and 1/31.
        const double t = (double(h) / 4294967296.0 + j) / (n - 1) * mo.timing + mo.offset;
        ZuiM4d m;
        m_move->evalMatrix(m, float(t), 1);
        m.mk3x3(m_moments[size_t(j)]);
        double ax, ay;
        ZuiMoveCornerPin::matrixScale(d, m_moments[size_t(j)], ax, ay);
        sx += ax;
        sy += ay;
    }
    // The floor of 0.001 keeps the pre-scale positive when the moments shrink the image to almost
    // nothing.
    double psx = std::max(ZuiRound(sx / n, 2), 0.001), psy = std::max(ZuiRound(sy / n, 2), 0.001);
    double ox, oy;
    setPreScale(psx, psy, ox, oy);
    // Each moment now maps an output position into the pre-filtered input.
    for (ZuiM3f& m : m_moments) {
        m.invert();
        m.scale(float(psx), float(psy));
        m.translate(float(ox), float(oy));
    }
}

int ZuiMotion::eval(ZuiPlug* p) {
    ZuiIPlug* r = m_cacheOut;
    ZuiIPlug* pi = getPrescaleIn();
    if (p == getMaxSamples()) {
        m_move->getMatrix()->asVoid();
        const ZuiMove::MotionRecord& mo = m_move->motion();
        const double u =
            std::min(m_settings->xPixelUnit()->asFloat(), m_settings->yPixelUnit()->asFloat());
        // A travel of 100 pixels with factor 1 and unit 1 gives 3 * 10 = 30 slices; factor 0.5
        // gives 15.
        const double n = std::ceil(3 * std::sqrt(mo.travel) * mo.factor / u);
        // A travel that overflowed to NaN takes one slice, never an undefined conversion.
        p->set(!(n > 1) ? 1 : n >= 256 ? 256 : int(n));
    } else if (p == getMatrices()) {
        buildTable();
        p->set(static_cast<void*>(m_moments.data()));
    } else if (p == r->dod()) {
        m_move->getMatrix()->asVoid();
        // The plug points into the Move's own record, so the domain is not copied here.
        p->set(const_cast<void*>(static_cast<const void*>(&m_move->motion().blurred)));
    } else if (p == pi->roi()) {
        getMatrices()->asVoid();
        const ZuiIRect R = r->getRoi();
        const int o = getOverlap()->asInt();
        if (R.isEmpty() || m_moments.empty()) {
            m_roi = R;
        } else {
            // The box starts inside out, so the first transformed corner sets all four sides; it
            // then grows over the region's corners at every moment.
            double x1 = 1e300, y1 = 1e300, x2 = -1e300, y2 = -1e300;
            const float cx[4] = {float(R.x1), float(R.x2), float(R.x2), float(R.x1)};
            const float cy[4] = {float(R.y1), float(R.y1), float(R.y2), float(R.y2)};
            for (const ZuiM3f& m : m_moments)
                for (int k = 0; k < 4; k++) {
                    ZuiV2<float> q{cx[k], cy[k]};
                    m.transform(q);
                    x1 = std::min(x1, double(q.x));
                    y1 = std::min(y1, double(q.y));
                    x2 = std::max(x2, double(q.x));
                    y2 = std::max(y2, double(q.y));
                }
            const ZuiIRect D = pi->getDod();
            auto into = [](double v, int a, int b) {
                // Clamped while still a double, since a far-off corner could exceed the range of
                // an int. An empty span gives its lower end.
                return zuiToInt(std::min(std::max(v, double(a)), double(std::max(a, b))));
            };
            m_roi =
                ZuiIRect(into(std::floor(x1) - o, D.x1, D.x2), into(std::floor(y1) - o, D.y1, D.y2),
                         into(std::ceil(x2) + o, D.x1, D.x2), into(std::ceil(y2) + o, D.y1, D.y2));
        }
        p->set(static_cast<void*>(&m_roi));
    } else if (p == getOverlap()) {
        p->set(m_settings->quality()->asInt() > 0 ? 1 : 0);
    } else if (p == r->cacheId()) {
        m_in->cacheId()->asVoid();
        getMatrices()->asVoid();
        const ZuiName in = pi->getCacheId();
        const ZuiMove::MotionRecord& mo = m_move->motion();
        unsigned w[6];
        words(mo.hash, w);
        char hash[80];
        std::snprintf(hash, sizeof hash, "%x %x %x %x %x %x", w[1], w[0], w[3], w[2], w[5], w[4]);
        // Short motions sharpen the cached input, up to a travel of 30 pixels.
        const double d = mo.travel;
        // Strength rises, holds and fades: a travel of 2 gives 0.5, 3 to 15 gives the cap of 0.75,
        // 20 gives 0.5, and 30 or more gives 0.
        const double s = d <= 10 ? d / 4 : 1 - (d - 10) / 20;
        sharpen = sharpnessKey()->asFloat() * float(s <= 0 ? 0 : s >= 0.75 ? 0.75 : s);
        const ZuiName xf = m_preFilter->getXFilter()->asString();
        const ZuiName yf = m_preFilter->getYFilter()->asString();
        // Named by the folded motion's hash, the filters and the sharpening the motion comes to,
        // not the arguments.
        p->set(makeIdentity("%s(%s,%s,%d,\"%s\",\"%s\",%g)", className().text(), in.text(), hash,
                            getOverlap()->asInt(), xf.isNull() ? "" : xf.text(),
                            yf.isNull() ? "" : yf.text(), double(sharpen)));
    }
    return ZuiWarpOp<ZuiMotion>::eval(p);
}
