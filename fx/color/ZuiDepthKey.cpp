// The depth keyer: its wiring, identity, channels, keyed background pixel, and the strip
// pulled with a depth plane and keyed in place.
#include "ZuiDepthKey.h"

ZUI_DEFINE_NODE_CLASS(ZuiDepthKey, "DepthKey", ZuiMonadic);

ZuiDepthKey::ZuiDepthKey() {
    addPlugs();
    ZuiIPlug* out = m_result;
    ZuiIPlug* in = m_in;
    lockPlugs({out->cacheId(), out->oBuf(), out->active(), out->bPixel(), in->mask(), in->iBuf()});
    out->connect(in);
    out->cacheId()->addDependencies({in->cacheId(), in->active()});
    out->active()->addDependency(in->active());
    out->bPixel()->addDependencies({out->cacheId(), in->bPixel(), out->bytes()});
    in->mask()->addDependencies({out->mask(), in->active(), out->cacheId()});
    out->oBuf()->addDependencies({out->iBuf(), out->cacheId()});
}

ZuiDepthKey::~ZuiDepthKey() {}

// Whether a request of channels `want` needs the key: alpha, or a colour it multiplies.
static bool depthKeyNeeded(int want, int matteMult) {
    return (want & ZuiIBuf::Alpha) || (matteMult && (want & ZuiIBuf::RGB));
}

int ZuiDepthKey::eval(ZuiPlug* p) {
    ZuiIPlug* out = m_result;
    if (p == out->cacheId()) {
        ZuiPlug* const plugs[5] = {getLoVal(), getHiVal(), getLoSmooth(), getHiSmooth(),
                                   getMatteMult()};
        const ZuiName id = ZuiLumaKey::rampIdentity(this, m_in, plugs, m_ramp, m_matteMult);
        p->set(m_in->getActive() & ZuiIBuf::Depth ? id : m_in->getCacheId());
    } else if (p == out->active()) {
        const int have = m_in->getActive();
        p->set(have & ZuiIBuf::Depth ? have | ZuiIBuf::Alpha : have & ~ZuiIBuf::Alpha);
    } else if (p == m_in->mask()) {
        out->cacheId()->asVoid();
        const int want = out->getMask(), have = m_in->getActive();
        const bool key = (have & ZuiIBuf::Depth) && depthKeyNeeded(want, m_matteMult);
        p->set((key ? (want | ZuiIBuf::Depth) & ~ZuiIBuf::Alpha : want) & have);
    } else if (p == out->bPixel()) {
        out->cacheId()->asVoid();
        m_bg = m_in->getBPixel();
        if (m_in->getActive() & ZuiIBuf::Depth) {
            float px[4] = {m_bg.a, m_bg.b, m_bg.g, m_bg.r};
            const float z = m_bg.z;
            zuiSoftKeyRow(m_ramp, px, 1, [z](const float*, int) { return z; },
                          m_matteMult ? int(ZuiIBuf::RGB) : 0);
            m_bg = ZuiBPixel(px[0], px[1], px[2], px[3], z);
            m_bg.quantize(out->getBytes());
        }
        p->set(static_cast<void*>(&m_bg));
    } else if (p == out->oBuf()) {
        p->set(static_cast<void*>(serve()));
    }
    return ZuiMonadic::eval(p);
}

ZuiIBuf* ZuiDepthKey::pullWithDepth(ZuiIPlug* in, const ZuiIBuf& req, int width, ZuiIBuf& desc,
                                    std::vector<float>& plane) {
    desc = req;
    if (!desc.depthPtr) {
        plane.resize(size_t(width) * size_t(desc.rowCount > 0 ? desc.rowCount : 0));
        desc.depthPtr = plane.data();
        desc.depthSkip = 0;
    }
    in->iBuf()->set(static_cast<void*>(&desc));
    return in->getOBuf();
}

ZuiIBuf* ZuiDepthKey::serve() {
    ZuiIPlug* out = m_result;
    out->cacheId()->asVoid();
    ZuiIBuf* request = out->getIBuf();
    if (!request) return nullptr;
    const int want = out->getMask(), have = m_in->getActive(), width = out->getRoiWidth();
    if (width <= 0 || !(have & ZuiIBuf::Depth) || !depthKeyNeeded(want, m_matteMult)) {
        m_in->iBuf()->set(static_cast<void*>(request));
        ZuiIBuf* answer = m_in->getOBuf();
        if (answer && (want & ~have)) {
            const int bytes = out->getBytes();
            if (!zuiCheckDepth(this, bytes)) return nullptr;
            answer->expand(width, bytes, m_in->getBPixel(), have, want);
        }
        return answer;
    }
    ZuiIBuf* got = pullWithDepth(m_in, *request, width, m_desc, m_plane);
    ZuiIBuf* answer = got ? request : nullptr;
    const int bytes = out->getBytes();
    if (got && !zuiCheckDepth(this, bytes)) answer = nullptr;
    if (answer && got->colorPtr && got->depthPtr) {
        // The channels asked that the input lacks, from its background pixel.
        if (want & ~have & ~ZuiIBuf::Depth)
            got->expand(width, bytes, m_in->getBPixel(), have, want & ~ZuiIBuf::Depth);
        const ZuiStrip s = ZuiStrip::ofRequest(*got, out->getRoi().x1, width, bytes);
        const int colours = m_matteMult ? int(ZuiIBuf::RGB) & (have | want) : 0;
        const ZuiSoftRamp& ramp = m_ramp;
        (void)s.withView([&](auto v) {
            for (int y = v.y1(); y < v.y2(); y++) {
                const float* z = v.depthRow(y);
                zuiSoftKeyRow(ramp, v.row(y), v.width(),
                              [z](const auto*, int x) { return z[x]; }, colours);
            }
        });
    }
    // The lent plane goes with the request.
    std::vector<float>().swap(m_plane);
    return answer;
}

ZUI_CREATOR(DepthKey, ZuiDepthKey, ZUI_MONADIC_PLUGS, ZUI_LUMA_KEY_PLUGS)
