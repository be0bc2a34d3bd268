// RGrad: the derived shape, the channels, domain, background and identity, the transform,
// the pixel loop over the workers, and the script function (ZuiRGrad.h).
#include "ZuiRGrad.h"

#include "ZuiMath.h"
#include "ZuiScript.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

// Renders a two-colour elliptical gradient on request, with evaluation pulled through plugs. The
// identity branch of eval() reads the colours, pixel units and geometry, stores the numbers
// derived from them in m_shape and names the result. The domain, background, transform and pixel
// branches pull that identity first, because they then read m_shape instead of the plugs. serve()
// hands a copy of the shape to forkPixels(), which runs fillRGrad() on strips, and shade() picks
// each channel's value.
ZUI_DEFINE_NODE_CLASS(ZuiRGrad, "RGrad", ZuiIInput);

namespace {

// The value of a channel at squared distance d2 from the centre.
inline float shade(const ZuiRGrad::Shape& s, float d2, float centre, float edge) {
    // Comparing squares spares the square root on both flat parts. With a zero falloff radius r2
    // equals rf2, so one of these two tests answers and the ramp is never reached.
    if (d2 <= s.r2) return centre;
    if (d2 >= s.rf2) return edge;
    // Here t runs from 0 at the radius to 1 at the end of the falloff: r = 10, f = 20 and a
    // distance of 15 give 0.25.
    const float t = (std::sqrt(d2) - s.r) * s.invF;
    return centre + ZuiBiasedGain(t, s.g, s.phi) * (edge - centre);
}

template <class T> void fillRGrad(const ZuiStripView<T>& v, const ZuiRGrad::Shape& s, int mask) {
    static const int shapeChannel[4] = {3, 2, 1, 0}; // a, b, g, r from r, g, b, a
    // Offsets are divided by the pixel units, so distances compare with radii kept in
    // full-resolution pixels. The aspect ratio only ever shrinks one axis: 2 doubles x distances
    // and halves the width, 0.5 doubles y distances and halves the height.
    const float kx = s.aspect > 1 ? s.aspect / s.xUnit : 1 / s.xUnit;
    const float ky = s.aspect > 1 ? 1 / s.yUnit : 1 / (s.yUnit * s.aspect);
    for (int y = v.y1(); y < v.y2(); y++) {
        const float dy = (float(y) - s.cy) * ky;
        T* px = (mask & ZuiIBuf::RGBA) ? v.row(y) : nullptr;
        float* z = (mask & ZuiIBuf::Depth) ? v.depthRow(y) : nullptr;
        for (int x = v.x1(); x < v.x2(); x++) {
            const float dx = (float(x) - s.cx) * kx;
            const float d2 = dx * dx + dy * dy;
            if (px) {
                for (int c = 0; c < 4; c++) {
                    // Channels outside the mask keep what the buffer already holds.
                    if (!(mask & (1 << c))) continue;
                    const int k = shapeChannel[c];
                    px[c] = ZuiChannel<T>::fromUnit(shade(s, d2, s.centre[k], s.edge[k]));
                }
                px += 4;
            }
            if (z) *z++ = shade(s, d2, s.centre[4], s.edge[4]);
        }
    }
}

} // namespace

ZuiRGrad::ZuiRGrad() {
    addPlugs();
    setDefaultFrame(getWidth(), getHeight(), getBytes());
    // The ten colour plugs feed one plug, so a single pull of it refreshes every colour in
    // m_shape.
    for (ZuiPlug* c : {getRCenter(), getGCenter(), getBCenter(), getACenter(), getZCenter(),
                       getREdge(), getGEdge(), getBEdge(), getAEdge(), getZEdge()})
        getColors()->addDependency(c);

    ZuiIPlug* o = m_out;
    lockPlugs({o->cacheId(), o->width(), o->height(), o->bytes(), o->active(), o->dod(),
               o->bPixel(), o->oBuf()});
    o->bytes()->addDependency(getBytes());
    o->width()->addDependencies({getWidth(), m_settings->xPixelUnit()});
    o->height()->addDependencies({getHeight(), m_settings->yPixelUnit()});
    // A plug newly read in the identity branch belongs in this list too; otherwise changing it
    // would leave m_shape and the identity stale.
    o->cacheId()->addDependencies({o->width(), o->height(), getBytes(), getXCenter(),
                                   getYCenter(), getAspectRatio(), getRadius(),
                                   getFalloffRadius(), getFalloff(), getColors(),
                                   m_settings->xPixelUnit(), m_settings->yPixelUnit()});
    o->dod()->addDependencies({o->cacheId(), o->active()});
    o->active()->addDependency(getColors());
    o->bPixel()->addDependencies({getColors(), o->cacheId()});
    o->oBuf()->addDependencies({o->iBuf(), o->cacheId()});
    m_transformPlug = createTransform();
    m_transformPlug->addDependency(o->cacheId());
}

ZuiRGrad::~ZuiRGrad() {}

void ZuiRGrad::pixelUnits() {
    m_shape.xUnit = m_settings->xPixelUnit()->asFloat();
    m_shape.yUnit = m_settings->yPixelUnit()->asFloat();
    // The negated test also catches NaN. The units must stay positive because fillRGrad() divides
    // by them.
    if (!(m_shape.xUnit > 0)) m_shape.xUnit = 1;
    if (!(m_shape.yUnit > 0)) m_shape.yUnit = 1;
}

int ZuiRGrad::eval(ZuiPlug* p) {
    ZuiIPlug* o = m_out;
    Shape& s = m_shape;
    if (p == o->oBuf()) {
        p->set(static_cast<void*>(serve()));
    } else if (p == getColors()) {
        ZuiPlug* const centre[5] = {getRCenter(), getGCenter(), getBCenter(), getACenter(),
                                    getZCenter()};
        ZuiPlug* const edge[5] = {getREdge(), getGEdge(), getBEdge(), getAEdge(), getZEdge()};
        for (int k = 0; k < 5; k++) {
            s.centre[k] = centre[k]->asFloat();
            s.edge[k] = edge[k]->asFloat();
        }
        // The value is a constant; callers pull this plug for its side effect of filling centre
        // and edge.
        p->set(1);
    } else if (p == o->active()) {
        getColors()->asVoid();
        int active = 0;
        const float* c = s.centre;
        const float* e = s.edge;
        // A channel is active only where its centre and edge differ. If both colours are grey,
        // Green alone is reported: 0.5, 0.5, 0.5 to 0, 0, 0 gives Green, while 1, 0, 0 to 0, 0, 0
        // gives RGB.
        if (c[0] != e[0] || c[1] != e[1] || c[2] != e[2])
            active |= c[0] == c[1] && c[1] == c[2] && e[0] == e[1] && e[1] == e[2] ? ZuiIBuf::Green
                                                                                 : ZuiIBuf::RGB;
        if (c[3] != e[3]) active |= ZuiIBuf::Alpha;
        if (c[4] != e[4]) active |= ZuiIBuf::Depth;
        p->set(active);
    } else if (p == o->dod()) {
        o->cacheId()->asVoid();
        if (o->getActive()) {
            const double sx = s.xUnit, sy = s.yUnit, a = s.aspect;
            // These scales are the inverse of kx and ky in fillRGrad(), and the two must change
            // together or the box no longer fits the ellipse. With unit 1, aspect 2, cx = 50 and r
            // + f = 20, x runs from 40 to 60.
            const double xs = a > 1 ? sx / a : sx, ys = a < 1 ? sy * a : sy;
            const double reach = double(s.r) + double(s.f);
            m_dod = ZuiIRect(zuiFloorToInt(s.cx - xs * reach), zuiFloorToInt(s.cy - ys * reach),
                             zuiCeilToInt(s.cx + xs * reach), zuiCeilToInt(s.cy + ys * reach));
        } else {
            m_dod = ZuiIRect();
        }
        p->set(static_cast<void*>(&m_dod));
    } else if (p == o->bPixel()) {
        o->cacheId()->asVoid();
        // The pixel takes alpha, blue, green, red, depth, whereas edge is stored from red to
        // alpha.
        m_bg = ZuiBPixel(s.edge[3], s.edge[2], s.edge[1], s.edge[0], s.edge[4]);
        p->set(static_cast<void*>(&m_bg));
    } else if (p == o->cacheId()) {
        getColors()->asVoid();
        const int w = o->getWidth(), h = o->getHeight();
        // The units must be refreshed before the centre is scaled by them. Radii stay unscaled,
        // since fillRGrad() and the domain apply the units themselves.
        pixelUnits();
        s.cx = ZuiRound(getXCenter()->asFloat() * s.xUnit, 3);
        s.cy = ZuiRound(getYCenter()->asFloat() * s.yUnit, 3);
        s.r = ZuiRound(std::fabs(getRadius()->asFloat()), 3);
        s.f = ZuiRound(std::fabs(getFalloffRadius()->asFloat()), 3);
        // The floor avoids a division by zero when there is no falloff.
        s.invF = 1.0f / std::max(s.f, 0.000001f);
        s.r2 = s.r * s.r;
        s.rf2 = (s.r + s.f) * (s.r + s.f);
        const float phi = getFalloff()->asFloat();
        // Keeps phi strictly inside 0..1, NaN going to the low end, so neither division for g
        // meets zero. A phi of 0.5 gives g = 1; 0.25 and 0.75 both give 2.
        s.phi = !(phi > 0.000001f) ? 0.000001f : phi >= 0.999999f ? 0.999999f : phi;
        s.g = s.phi < 0.5f ? 1 / (2 * s.phi) : 0.5f / (1 - s.phi);
        s.aspect = std::max(ZuiRound(getAspectRatio()->asFloat(), 3), 0.001f);
        // The falloff itself names the curve: the curve parameter is the same for a falloff
        // and its complement, whose curves differ.
        p->set(makeIdentity("%s(%d,%d,%d,%g,%g,%g,%g,%g,%.10g,%.10g,%.10g,%.10g,%.10g,%.10g,"
                            "%.10g,%.10g,%.10g,%.10g,%.10g)",
                            thisClassName().text(), w, h, o->getBytes(), double(s.cx),
                            double(s.cy), double(s.aspect), double(s.r), double(s.f),
                            double(s.phi), double(s.centre[0]), double(s.centre[1]),
                            double(s.centre[2]), double(s.centre[3]), double(s.centre[4]),
                            double(s.edge[0]), double(s.edge[1]), double(s.edge[2]),
                            double(s.edge[3]), double(s.edge[4])));
    } else if (p == o->width() || p == o->height()) {
        pixelUnits();
        // Both sizes are set whichever was asked for. Halves round up, so 101 at unit 0.5 gives
        // 51, and negative sizes become 0.
        o->width()->set(std::max(0, zuiFloorToInt(double(getWidth()->asInt()) * s.xUnit + 0.5)));
        o->height()->set(std::max(0, zuiFloorToInt(double(getHeight()->asInt()) * s.yUnit + 0.5)));
    } else if (p == o->bytes()) {
        const int b = getBytes()->asInt();
        // Rounds up to a depth of 1, 2 or 4: 3 becomes 4 only above this step, so 3 itself gives
        // 2.
        p->set(b <= 1 ? 1 : b <= 3 ? 2 : 4);
    } else if (p == m_transformPlug) {
        o->cacheId()->asVoid();
        const float xs = s.aspect > 1 ? 1 / s.aspect : 1, ys = s.aspect > 1 ? 1 : s.aspect;
        m_transform = ZuiM4f();
        // Scaling happens about the centre, which already includes the pixel units, so only the
        // aspect ratio enters the scale.
        m_transform.translate(-s.cx, -s.cy, 0).scale(xs, ys, 1).translate(s.cx, s.cy, 0);
        p->set(static_cast<void*>(&m_transform));
    }
    return ZuiIInput::eval(p);
}

ZuiIBuf* ZuiRGrad::serve() {
    ZuiIPlug* o = m_out;
    // Pulled for its side effect: it brings m_shape up to date before the copy below.
    o->cacheId()->asVoid();
    ZuiIBuf* buf = o->getIBuf();
    const int mask = o->getMask();
    if (checkInterrupt()) return nullptr;
    if (!buf || !mask || (!buf->colorPtr && !(buf->depthPtr && (mask & ZuiIBuf::Depth))))
        return buf;
    Strip st;
    const int r = getStrip(o, 0, st);
    if (r == -2) return nullptr;
    if (r < 0) return buf;
    // The workers get their own copy, so they do not read the member that eval() rewrites.
    const Shape shape = m_shape;
    forkPixels(st, [=](auto v) { fillRGrad(v, shape, mask); });
    return buf;
}

ZUI_CREATOR(RGrad, ZuiRGrad, ZUI_RGRAD_PLUGS)
