// The luminance keyer: its wiring, identity, channels, keyed background pixel and the strip
// keyed in place over the workers.
#include "ZuiLumaKey.h"

ZUI_DEFINE_NODE_CLASS(ZuiLumaKey, "LumaKey", ZuiMonadic);

namespace {

// The luminance of a pixel of channel type T on the 0..1 scale: green for a grey image, the
// weighted colour otherwise.
template <class T> struct LumaKeyLuminance {
    static constexpr float full = ZuiChannel<T>::full;
    bool grey;
    float operator()(const T* px, int) const {
        if (grey) return float(px[2]) / full;
        return (0.3f * float(px[3]) + 0.59f * float(px[2]) + 0.11f * float(px[1])) / full;
    }
};

} // namespace

ZuiLumaKey::ZuiLumaKey() {
    addPlugs();
    ZuiIPlug* out = m_result;
    ZuiIPlug* in = m_in;
    // The table's rows add the parameters to the identity's dependencies.
    passThrough({out->active(), out->bPixel(), in->mask()}, {});
    out->active()->addDependency(in->active());
    out->bPixel()->addDependencies({out->cacheId(), in->bPixel(), out->bytes()});
    in->mask()->addDependencies({out->mask(), in->active(), out->cacheId()});
}

ZuiLumaKey::~ZuiLumaKey() {}

ZuiName ZuiLumaKey::rampIdentity(ZuiFx* key, ZuiIPlug* in, ZuiPlug* const plugs[5],
                                 ZuiSoftRamp& ramp, int& matteMult) {
    float v[4];
    for (int i = 0; i < 4; i++) v[i] = plugs[i]->asFloat();
    matteMult = plugs[4]->asInt();
    ramp.prepare(v[0], v[1], v[2], v[3]);
    return makeIdentity("%s(%s,%.10g,%.10g,%.10g,%.10g,%d)", key->className().text(),
                        in->getCacheId().text(), double(v[0]), double(v[1]), double(v[2]),
                        double(v[3]), matteMult);
}

int ZuiLumaKey::eval(ZuiPlug* p) {
    ZuiIPlug* out = m_result;
    if (p == out->cacheId()) {
        ZuiPlug* const plugs[5] = {getLoVal(), getHiVal(), getLoSmooth(), getHiSmooth(),
                                   getMatteMult()};
        p->set(rampIdentity(this, m_in, plugs, m_ramp, m_matteMult));
    } else if (p == out->active()) {
        const int have = m_in->getActive();
        p->set(have & ZuiIBuf::RGB ? have | ZuiIBuf::Alpha : have & ~ZuiIBuf::RGBA);
    } else if (p == m_in->mask()) {
        out->cacheId()->asVoid();
        const int want = out->getMask(), have = m_in->getActive();
        const bool key = (want & ZuiIBuf::Alpha) || (m_matteMult && (want & ZuiIBuf::RGB));
        // The key reads the colour and overwrites alpha, which the input need not give.
        p->set((key ? (want & ~ZuiIBuf::Alpha) | ZuiIBuf::RGB : want) & have);
    } else if (p == out->bPixel()) {
        out->cacheId()->asVoid();
        m_bg = m_in->getBPixel();
        float px[4] = {m_bg.a, m_bg.b, m_bg.g, m_bg.r};
        zuiSoftKeyRow(m_ramp, px, 1, LumaKeyLuminance<float>{false},
                      m_matteMult ? int(ZuiIBuf::RGB) : 0);
        m_bg = ZuiBPixel(px[0], px[1], px[2], px[3], m_bg.z);
        m_bg.quantize(out->getBytes());
        p->set(static_cast<void*>(&m_bg));
    } else if (p == out->oBuf()) {
        p->set(static_cast<void*>(serve()));
    }
    return ZuiMonadic::eval(p);
}

ZuiIBuf* ZuiLumaKey::serve() {
    ZuiIPlug* out = m_result;
    ZuiIBuf* answer = pullInput();
    if (!answer) return nullptr;
    const int want = out->getMask(), have = m_in->getActive();
    // Nothing to key without colour, or when neither alpha nor a multiplied colour is asked.
    if (!(have & ZuiIBuf::RGB)) return answer;
    if (!(want & ZuiIBuf::Alpha) && !(m_matteMult && (want & ZuiIBuf::RGB))) return answer;
    // The strip, with the colour the luminance reads complete.
    Strip s;
    const int r = readStrip(answer, ZuiIBuf::RGB, s);
    if (r != 0) return r == -2 ? nullptr : answer;
    const bool grey = (have & ZuiIBuf::Green) && (have & ZuiIBuf::RGB) != ZuiIBuf::RGB;
    const int colours = m_matteMult ? int(ZuiIBuf::RGB) : 0;
    const ZuiSoftRamp ramp = m_ramp;
    forkPixels(s, [&ramp, grey, colours](auto v) {
        typedef typename decltype(v)::Channel T;
        const LumaKeyLuminance<T> lum{grey};
        for (int y = v.y1(); y < v.y2(); y++) zuiSoftKeyRow(ramp, v.row(y), v.width(), lum, colours);
    });
    return answer;
}

ZUI_CREATOR(LumaKey, ZuiLumaKey, ZUI_MONADIC_PLUGS, ZUI_LUMA_KEY_PLUGS)
