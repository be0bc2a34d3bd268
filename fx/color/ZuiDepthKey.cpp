// The base of the keyers of depth (its wiring and channels), and the depth keyer: its identity,
// keyed background pixel, and the strip keyed in place.
#include "ZuiDepthKey.h"

// Keys an image by its depth: a soft ramp over z becomes the alpha, and the colours can be
// multiplied by it. The base answers the output's identity, channels, background pixel and strip
// and the input's mask, taking the keying itself from hooks that the depth keyer fills in. Working
// out the identity also brings the ramp and the multiply flag up to date, so the other steps read
// the identity before using either.
ZUI_DEFINE_NODE_CLASS(ZuiDepthKey, "DepthKey", ZuiMonadic);

ZuiDepthMatte::ZuiDepthMatte() {
    ZuiIPlug* out = m_result;
    ZuiIPlug* in = m_in;
    // The plugs this node sets itself, in eval or in serve; they are locked before the connect
    // below.
    lockPlugs({out->cacheId(), out->oBuf(), out->active(), out->bPixel(), in->mask(), in->iBuf()});
    out->connect(in);
    // The input's channels count because the identity differs with and without depth.
    out->cacheId()->addDependencies({in->cacheId(), in->active()});
    out->active()->addDependency(in->active());
    out->bPixel()->addDependencies({out->cacheId(), in->bPixel(), out->bytes()});
    in->mask()->addDependencies({out->mask(), in->active(), out->cacheId()});
    out->oBuf()->addDependencies({out->iBuf(), out->cacheId()});
}

int ZuiDepthMatte::eval(ZuiPlug* p) {
    ZuiIPlug* out = m_result;
    if (p == out->cacheId()) {
        p->set(identity());
    } else if (p == out->active()) {
        const int have = m_in->getActive();
        p->set(have & ZuiIBuf::Depth ? have | ZuiIBuf::Alpha : have & ~ZuiIBuf::Alpha);
    } else if (p == m_in->mask()) {
        // Read for its side effect: askOfInput depends on the multiply flag.
        out->cacheId()->asVoid();
        p->set(askOfInput(out->getMask(), m_in->getActive()));
    } else if (p == out->bPixel()) {
        out->cacheId()->asVoid();
        m_bg = m_in->getBPixel();
        background(m_bg, out->getBytes());
        // The plug carries only an address, so the pixel lives in a member that outlasts this
        // call.
        p->set(static_cast<void*>(&m_bg));
    } else if (p == out->oBuf()) {
        p->set(static_cast<void*>(serve()));
    }
    return ZuiMonadic::eval(p);
}

ZuiDepthKey::ZuiDepthKey() {
    addPlugs();
}

ZuiDepthKey::~ZuiDepthKey() {}

// Whether a request of channels `want` needs the key: alpha, or a colour it multiplies.
static bool depthKeyNeeded(int want, int matteMult) {
    return (want & ZuiIBuf::Alpha) || (matteMult && (want & ZuiIBuf::RGB));
}

ZuiName ZuiDepthKey::identity() {
    ZuiPlug* const plugs[5] = {getLoVal(), getHiVal(), getLoSmooth(), getHiSmooth(),
                               getMatteMult()};
    // Worked out even without depth, so the ramp and flag are current whichever name is returned.
    const ZuiName id = ZuiLumaKey::rampIdentity(this, plugs, m_ramp, m_matteMult);
    return m_in->getActive() & ZuiIBuf::Depth ? id : m_in->getCacheId();
}

int ZuiDepthKey::askOfInput(int want, int have) {
    const bool key = (have & ZuiIBuf::Depth) && depthKeyNeeded(want, m_matteMult);
    // The input's own alpha is not asked, since the key replaces it: alpha wanted from an input
    // with colour, alpha and depth asks for depth alone.
    return (key ? (want | ZuiIBuf::Depth) & ~ZuiIBuf::Alpha : want) & have;
}

void ZuiDepthKey::background(ZuiBPixel& bg, int bytes) {
    if (!(m_in->getActive() & ZuiIBuf::Depth)) return;
    float px[4] = {bg.a, bg.b, bg.g, bg.r};
    const float z = bg.z;
    // The pixel is keyed as a row of one, by the same function as the strip, so the two agree.
    zuiSoftKeyRow(m_ramp, px, 1, [z](const float*, int) { return z; },
                  m_matteMult ? int(ZuiIBuf::RGB) : 0);
    bg = ZuiBPixel(px[0], px[1], px[2], px[3], z);
    bg.quantize(bytes);
}

ZuiIBuf* ZuiDepthKey::serve() {
    ZuiIPlug* out = m_result;
    out->cacheId()->asVoid();
    ZuiIBuf* request = out->getIBuf();
    if (!request) return nullptr;
    const int want = out->getMask(), have = m_in->getActive(), width = out->getRoiWidth();
    // With nothing to key, the request goes straight to the input.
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
    ZuiIBuf* got = zuiPullWithDepth(m_in, *request, width, m_desc, m_plane);
    // A failure leaves a null answer but still runs on to the end, where the plane is freed.
    ZuiIBuf* answer = got ? request : nullptr;
    const int bytes = out->getBytes();
    if (got && !zuiCheckDepth(this, bytes)) answer = nullptr;
    if (answer && got->colorPtr && got->depthPtr) {
        // The channels asked that the input lacks, from its background pixel.
        if (want & ~have & ~ZuiIBuf::Depth)
            got->expand(width, bytes, m_in->getBPixel(), have, want & ~ZuiIBuf::Depth);
        const ZuiStrip s = ZuiStrip::ofRequest(*got, out->getRoi().x1, width, bytes);
        // Lacking colours filled in above are multiplied too: a green input asked for red and
        // alpha gives red and green.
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
