// ZonePlate: size, depth, channels and identity of the rings, their pixels at each depth, and
// the script function.
#include "ZuiZonePlate.h"

#include "ZuiScript.h"
#include "ZuiSPlug.h"

#include <algorithm>
#include <cmath>

// Registered under the generic input-node name rather than ZuiIInput's own.
const ZuiName& ZuiZonePlate::thisClassName() {
    static const ZuiName registered("ZonePlate");
    return registered;
}
ZuiName ZuiZonePlate::className() const {
    return thisClassName();
}
ZuiNode* ZuiZonePlate::instantiate() const {
    return new ZuiZonePlate;
}
[[maybe_unused]] static const ZuiName zuiRegisteredZonePlate =
    ZuiClassName::registerClassName(ZuiZonePlate::thisClassName(), ZuiName("ZuiInputFx"));

ZuiZonePlate::ZuiZonePlate() {
    addPlugs();
    setDefaultFrame(getWidth(), getHeight(), getBytes());
    // Until the output size is first evaluated, the settings' current units.
    m_xScale = m_settings->xPixelUnit()->asFloat();
    m_yScale = m_settings->yPixelUnit()->asFloat();
    ZuiIPlug* o = m_out;
    lockPlugs({o->cacheId(), o->width(), o->height(), o->bytes(), o->active(), o->dod(),
               o->oBuf(), o->bPixel()});
    ZuiPlug* const colours[8] = {getRed1(), getGreen1(), getBlue1(), getAlpha1(),
                                 getRed2(), getGreen2(), getBlue2(), getAlpha2()};
    o->bytes()->addDependency(getBytes());
    o->width()->addDependencies({getWidth(), m_settings->xPixelUnit()});
    o->height()->addDependencies({getHeight(), m_settings->yPixelUnit()});
    o->dod()->addDependency(o->cacheId());
    for (ZuiPlug* c : colours) o->active()->addDependency(c);
    o->cacheId()->addDependencies({o->width(), o->height(), getBytes(), getCenterX(),
                                   getCenterY(), getVariance(), getOffset()});
    for (ZuiPlug* c : colours) o->cacheId()->addDependency(c);
    o->oBuf()->addDependencies({o->iBuf(), o->mask(), o->active(), o->cacheId()});
}

ZuiZonePlate::~ZuiZonePlate() {}

float ZuiZonePlate::blend(float r, float variance, float offset) {
    double p = std::pow(double(r), double(variance));
    // The centre under a negative exponent, or a power past the float range: no phase of
    // its own, so no NaN reaches a pixel.
    if (!std::isfinite(p)) p = 0;
    const float s = float(0.5 * std::sin((p + double(offset)) * (M_PI / 180)));
    return 0.5f + s;
}

int ZuiZonePlate::eval(ZuiPlug* p) {
    ZuiIPlug* o = m_out;
    if (p == o->width() || p == o->height()) {
        m_xScale = m_settings->xPixelUnit()->asFloat();
        m_yScale = m_settings->yPixelUnit()->asFloat();
        const int w = int(std::floor(double(getWidth()->asInt()) * m_xScale + 0.5));
        const int h = int(std::floor(double(getHeight()->asInt()) * m_yScale + 0.5));
        o->width()->set(std::max(w, 0));
        o->height()->set(std::max(h, 0));
    } else if (p == o->bytes()) {
        const int b = getBytes()->asInt();
        p->set(b <= 1 ? 1 : b < 4 ? 2 : 4);
    } else if (p == o->active()) {
        const float r1 = getRed1()->asFloat(), g1 = getGreen1()->asFloat(),
                    b1 = getBlue1()->asFloat(), r2 = getRed2()->asFloat(),
                    g2 = getGreen2()->asFloat(), b2 = getBlue2()->asFloat();
        int active = 0;
        if (r1 != r2 || g1 != g2 || b1 != b2)
            active = (r1 == g1 && g1 == b1 && r2 == g2 && g2 == b2) ? int(ZuiIBuf::Green)
                                                                    : int(ZuiIBuf::RGB);
        if (getAlpha1()->asFloat() != getAlpha2()->asFloat()) active |= ZuiIBuf::Alpha;
        p->set(active);
    } else if (p == o->cacheId()) {
        // Named by the image's size and depth as computed, then the arguments.
        p->set(makeIdentity("%s(%i,%i,%i,%g,%g,%g,%g,%g,%g,%g,%g,%g,%g,%g,%g)",
                            className().text(), o->getWidth(), o->getHeight(),
                            o->getBytes(), double(getCenterX()->asFloat()),
                            double(getCenterY()->asFloat()), double(getVariance()->asFloat()),
                            double(getOffset()->asFloat()), double(getRed1()->asFloat()),
                            double(getGreen1()->asFloat()), double(getBlue1()->asFloat()),
                            double(getAlpha1()->asFloat()), double(getRed2()->asFloat()),
                            double(getGreen2()->asFloat()), double(getBlue2()->asFloat()),
                            double(getAlpha2()->asFloat())));
    } else if (p == o->dod()) {
        o->cacheId()->asVoid();
        m_dod = ZuiIRect(0, 0, o->getWidth(), o->getHeight());
        p->set(static_cast<void*>(&m_dod));
    } else if (p == o->bPixel()) {
        m_bPixel = ZuiBPixel();
        p->set(static_cast<void*>(&m_bPixel));
    } else if (p == o->oBuf()) {
        p->set(static_cast<void*>(draw()));
    }
    return ZuiIInput::eval(p);
}

ZuiIBuf* ZuiZonePlate::draw() {
    ZuiIPlug* o = m_out;
    ZuiIBuf* request = o->getIBuf();
    const int mask = o->getMask();
    if (!request || !request->colorPtr || !(mask & ZuiIBuf::RGBA) || request->rowCount <= 0)
        return request;
    Strip s;
    const int r = getStrip(o, 0, s);
    if (r == -2) return nullptr;
    if (r != 0 || !s.buf.colorPtr || s.rect.x1 == s.rect.x2) return request;
    // A pixel-unit factor of zero leaves no unit for a pixel to stand for.
    if (m_xScale == 0 || m_yScale == 0) return request;
    // Read once: the pattern's settings.
    const float xScale = m_xScale, yScale = m_yScale;
    const float cx = getCenterX()->asFloat(), cy = getCenterY()->asFloat();
    const float variance = getVariance()->asFloat(), offset = getOffset()->asFloat();
    // Colours 1 and 2 in channel order alpha, blue, green, red.
    const float c1[4] = {getAlpha1()->asFloat(), getBlue1()->asFloat(), getGreen1()->asFloat(),
                         getRed1()->asFloat()};
    const float c2[4] = {getAlpha2()->asFloat(), getBlue2()->asFloat(), getGreen2()->asFloat(),
                         getRed2()->asFloat()};
    // Alpha as asked, green as asked, blue and red with any colour channel.
    const bool write[4] = {(mask & ZuiIBuf::Alpha) != 0, (mask & ZuiIBuf::RGB) != 0,
                           (mask & ZuiIBuf::Green) != 0, (mask & ZuiIBuf::RGB) != 0};
    // A power and a sine per pixel: worth far more workers than a copy of the same bytes.
    zuiForkPixels(s, [&](auto v) {
        using T = typename decltype(v)::Channel;
        for (int y = v.y1(); y < v.y2(); y++) {
            T* px = v.row(y);
            const float dy = float(y) / yScale - cy;
            for (int x = v.x1(); x < v.x2(); x++, px += 4) {
                const float dx = float(x) / xScale - cx;
                const float t = blend(std::sqrt(dx * dx + dy * dy), variance, offset);
                for (int c = 0; c < 4; c++)
                    if (write[c]) px[c] = ZuiChannel<T>::fromUnit((1 - t) * c1[c] + t * c2[c]);
            }
        }
    }, ZuiIBuf::SplitAuto, 64);
    return request;
}

// Answers the generator's public output.
ZUI_CREATOR_BODY(ZonePlate, Node, ZUI_ZONEPLATE_PLUGS) {
    ZuiZonePlate* n = new ZuiZonePlate;
    ZuiFx::setUpCreated(n, ZUI_CREATOR_IMAGES(ZUI_ZONEPLATE_PLUGS),
                        ZUI_CREATOR_TEXTS(ZUI_ZONEPLATE_PLUGS), ZuiFx::NullIsZero);
    return n->getPublicOut();
}
