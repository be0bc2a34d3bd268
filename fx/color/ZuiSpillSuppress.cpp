// Spill suppression: its wiring, identity (which also names the second gain), channels,
// background pixel, and the rule of both methods, one template over the channel type with a
// loop per method and per compensation.
#include "ZuiSpillSuppress.h"

#include <algorithm>

ZUI_DEFINE_NODE_CLASS(ZuiSpillSuppress, "SpillSuppress", ZuiMonadic);
ZUI_DEFINE_NODE_CLASS(ZuiSpillSuppressII, "SuppressII", ZuiSpillSuppress);

namespace {

// The luminance weights of red, green and blue.
const float spillRedWeight = 0.3f, spillGreenWeight = 0.59f, spillBlueWeight = 0.11f;

// One method, with or without compensation, over n pixels. Integer channels are worked on as
// levels held in floats; every value written is rounded and clamped to the depth, and the
// limit of method 0 is rounded before it is compared, so that the luminance taken is a whole
// number of levels.
template <class T, int Method, bool Compensate>
void spillRun(const ZuiSpillSuppress::Settings& s, T* px, int n) {
    const int sc = s.spill, pc = s.partner;
    for (int x = 0; x < n; x++, px += 4) {
        const float red = float(px[3]), partner = float(px[pc]), spill = float(px[sc]);
        T now;
        if constexpr (Method == 0) {
            now = ZuiChannel<T>::fromScaled(std::min(s.rGain * red, s.pGain * partner));
            if (!(spill > float(now))) continue;
        } else {
            if (!(spill > partner)) continue;
            now = ZuiChannel<T>::fromScaled(partner > red ? partner + s.rGain * (partner - red)
                                                          : partner + s.pGain * (red - partner));
        }
        px[sc] = now;
        if constexpr (Compensate) {
            const float d = spill - float(now);
            if (d != 0.0f) {
                px[3] = ZuiChannel<T>::fromScaled(red + s.cRed * d);
                px[pc] = ZuiChannel<T>::fromScaled(partner + s.cPartner * d);
            }
        }
    }
}

} // namespace

template <class T> void ZuiSpillSuppress::suppress(const Settings& s, T* px, int n) {
    if (s.method == 0)
        s.compensate ? spillRun<T, 0, true>(s, px, n) : spillRun<T, 0, false>(s, px, n);
    else
        s.compensate ? spillRun<T, 1, true>(s, px, n) : spillRun<T, 1, false>(s, px, n);
}
template void ZuiSpillSuppress::suppress(const Settings&, uint8_t*, int);
template void ZuiSpillSuppress::suppress(const Settings&, uint16_t*, int);
template void ZuiSpillSuppress::suppress(const Settings&, float*, int);

ZuiSpillSuppress::ZuiSpillSuppress() {
    addPlugs();
    ZuiIPlug* out = m_result;
    ZuiIPlug* in = m_in;
    // The table's rows add the parameters to the identity's dependencies.
    passThrough({out->active(), out->bPixel(), in->mask()}, {});
    out->active()->addDependencies({out->cacheId(), in->active()});
    out->bPixel()->addDependencies({out->cacheId(), in->bPixel()});
    in->mask()->addDependencies({out->cacheId(), out->mask(), in->active()});
}

ZuiSpillSuppress::~ZuiSpillSuppress() {}

ZuiSpillSuppressII::ZuiSpillSuppressII() {
    getType()->set(1);
}

ZuiSpillSuppressII::~ZuiSpillSuppressII() {}

ZuiSpillSuppress::Settings ZuiSpillSuppress::settings() {
    Settings s;
    s.method = getType()->asInt() == 0 ? 0 : 1;
    const bool blue = getScreenColor()->asInt() == 0;
    s.spill = blue ? 1 : 2;
    s.partner = blue ? 2 : 1;
    s.rGain = getRGain()->asFloat();
    s.pGain = getGGain()->asFloat();
    s.compensate = getLumGain()->asFloat() != 0.0f;
    const float wr = spillRedWeight, wg = spillGreenWeight, wb = spillBlueWeight;
    if (blue) {
        s.cRed = wb / wr;
        s.cPartner = wb / wg;
    } else if (s.method == 0) {
        s.cRed = wr / wg;
        s.cPartner = wb / wg;
    } else {
        s.cRed = wg / wr;
        s.cPartner = wg / wb;
    }
    return s;
}

int ZuiSpillSuppress::eval(ZuiPlug* p) {
    ZuiIPlug* out = m_result;
    if (p == out->cacheId()) {
        p->set(identity());
    } else if (p == out->active()) {
        out->cacheId()->asVoid();
        const int have = m_in->getActive();
        p->set(have & ZuiIBuf::RGB ? have | ZuiIBuf::RGB : have);
    } else if (p == m_in->mask()) {
        out->cacheId()->asVoid();
        p->set((out->getMask() | ZuiIBuf::RGB) & m_in->getActive());
    } else if (p == out->bPixel()) {
        out->cacheId()->asVoid();
        m_bg = m_in->getBPixel();
        float px[4] = {m_bg.a, m_bg.b, m_bg.g, m_bg.r};
        suppress(settings(), px, 1);
        m_bg.b = px[1];
        m_bg.g = px[2];
        m_bg.r = px[3];
        p->set(static_cast<void*>(&m_bg));
    } else if (p == out->oBuf()) {
        p->set(static_cast<void*>(serve()));
    }
    return ZuiMonadic::eval(p);
}

ZuiName ZuiSpillSuppress::identity() {
    const int screen = getScreenColor()->asInt(), type = getType()->asInt();
    const ZuiName id =
        makeIdentity("%s(%s,%.10g,%.10g,%.10g,%i,%i)", className().text(),
                     m_in->getCacheId().text(), double(getRGain()->asFloat()),
                     double(getGGain()->asFloat()), double(getLumGain()->asFloat()), screen, type);
    // The second gain weighs the partner channel, and says which.
    if (type == 0) getGGain()->setName(ZuiName(screen == 0 ? "gGain" : "bGain"));
    return id;
}

ZuiIBuf* ZuiSpillSuppress::serve() {
    ZuiIPlug* out = m_result;
    ZuiIBuf* answer = pullInput();
    if (!answer) return nullptr;
    if ((out->getActive() & ZuiIBuf::RGB) != ZuiIBuf::RGB) return answer;
    const Settings set = settings();
    // The spill channel, or a channel that the compensation changes.
    const int want = out->getMask();
    int changed = 1 << set.spill;
    if (set.compensate) changed |= ZuiIBuf::Red | (1 << set.partner);
    if (!(want & changed)) return answer;
    Strip s;
    const int r = getStrip(out, 0, s);
    if (r == -2) return nullptr;
    if (r < 0 || !s.buf.colorPtr) return answer;
    const int have = m_in->getActive() & ZuiIBuf::RGB, bytes = s.bytes;
    const ZuiBPixel bg = m_in->getBPixel();
    forkPixels(s, [&set, have, bytes, &bg](auto tag, const ZuiIBuf& share, const ZuiIRect& rect) {
        typedef decltype(tag) T;
        if (have != ZuiIBuf::RGB) {
            ZuiIBuf b = share;
            b.expand(rect.width(), bytes, bg, have, ZuiIBuf::RGB);
        }
        const ZuiStripView<T> v(share, rect);
        for (int y = v.y1(); y < v.y2(); y++) suppress(set, v.row(y), v.width());
    });
    return answer;
}

ZUI_CREATOR(SpillSuppress, ZuiSpillSuppress, ZUI_MONADIC_PLUGS, ZUI_SPILL_SUPPRESS_PLUGS)
