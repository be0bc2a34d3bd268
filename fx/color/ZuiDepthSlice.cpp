// The depth slice: its wiring, identity, channels, sliced background pixel, and the strip
// pulled with a depth plane and sliced in place.
#include "ZuiDepthSlice.h"

#include "ZuiDepthKey.h"

#include <type_traits>

ZUI_DEFINE_NODE_CLASS(ZuiDepthSlice, "DepthSlice", ZuiMonadic);

namespace {

bool depthSliceBetween(float z, float p, float q) {
    return (p <= z && z <= q) || (q <= z && z <= p);
}

// Pixels of channel type T given the slice value t: alpha t, and with matteMult the colours
// of `colours` multiplied by it (a value of 1 keeps them, 0 clears them).
template <class T> void depthSliceApply(T* px, float t, bool mult, int colours) {
    const T full = T(ZuiChannel<T>::full);
    if (!mult) {
        px[0] = ZuiChannel<T>::fromUnit(t);
        return;
    }
    if (t == 1.0f) {
        px[0] = full;
        return;
    }
    if (t == 0.0f) {
        px[0] = T(0);
        for (int c = 1; c < 4; c++)
            if (colours & (1 << c)) px[c] = T(0);
        return;
    }
    px[0] = ZuiChannel<T>::fromUnit(t);
    for (int c = 1; c < 4; c++)
        if (colours & (1 << c)) px[c] = ZuiChannel<T>::fromScaled(float(px[c]) * t);
}

} // namespace

float ZuiDepthSlice::Slab::operator()(float z) const {
    if (!grad) {
        if (a == b) return 0.0f;
        const bool in = depthSliceBetween(z, a, b) || (mirror && depthSliceBetween(z, mb, ma));
        return in ? 1.0f : 0.0f;
    }
    if (a == b) return z == a ? 1.0f : 0.0f;
    const float r = 1.0f / (b - a);
    if (depthSliceBetween(z, a, b)) return grad == -1 ? (b - z) * r : (z - a) * r;
    if (mirror && depthSliceBetween(z, mb, ma)) return grad == -1 ? (z - mb) * r : (ma - z) * r;
    return 0.0f;
}

ZuiDepthSlice::ZuiDepthSlice() {
    addPlugs();
    ZuiIPlug* out = m_result;
    ZuiIPlug* in = m_in;
    lockPlugs({out->cacheId(), out->oBuf(), out->active(), out->bPixel(), in->mask(), in->iBuf()});
    out->connect(in);
    out->cacheId()->addDependencies({in->cacheId(), in->active(), in->bPixel()});
    out->active()->addDependency(in->active());
    out->bPixel()->addDependencies({out->cacheId(), in->bPixel(), out->bytes()});
    in->mask()->addDependencies({out->mask(), in->active(), out->cacheId()});
    out->oBuf()->addDependencies({out->iBuf(), out->cacheId()});
}

ZuiDepthSlice::~ZuiDepthSlice() {}

int ZuiDepthSlice::eval(ZuiPlug* p) {
    ZuiIPlug* out = m_result;
    if (p == out->cacheId()) {
        const float c = getCenter()->asFloat(), lo = getLo()->asFloat(), hi = getHi()->asFloat();
        Slab& s = m_slab;
        s.a = c + lo;
        s.b = c + hi;
        s.ma = c - lo;
        s.mb = c - hi;
        s.grad = getGrad()->asInt();
        s.mirror = getMirror()->asInt();
        s.matteMult = getMatteMult()->asInt();
        const ZuiName id = makeIdentity("%s(%s,%.10g,%.10g,%.10g,%d,%d,%d)", className().text(),
                                        m_in->getCacheId().text(), double(c), double(s.a),
                                        double(s.b), s.grad, s.mirror, s.matteMult);
        // Without depth every pixel takes the value of the background depth: the image is
        // the input's only when that value is the alpha it has everywhere and leaves the
        // colour alone.
        const int have = m_in->getActive();
        bool same = false;
        if (!(have & ZuiIBuf::Depth)) {
            const ZuiBPixel bg = m_in->getBPixel();
            const float t = s(bg.z);
            same = !(have & ZuiIBuf::Alpha) && t == bg.a && (!s.matteMult || t == 1.0f);
        }
        p->set(same ? m_in->getCacheId() : id);
    } else if (p == out->active()) {
        const int have = m_in->getActive();
        p->set(have & ZuiIBuf::Depth ? have | ZuiIBuf::Alpha : have & ~ZuiIBuf::Alpha);
    } else if (p == m_in->mask()) {
        out->cacheId()->asVoid();
        const int want = out->getMask(), have = m_in->getActive();
        const bool key =
            (want & ZuiIBuf::Alpha) || (m_slab.matteMult && (want & ZuiIBuf::RGB));
        p->set((key ? (want | ZuiIBuf::Depth) & ~ZuiIBuf::Alpha : want) & have);
    } else if (p == out->bPixel()) {
        out->cacheId()->asVoid();
        m_bg = m_in->getBPixel();
        float px[4] = {m_bg.a, m_bg.b, m_bg.g, m_bg.r};
        depthSliceApply(px, m_slab(m_bg.z), m_slab.matteMult != 0, ZuiIBuf::RGB);
        m_bg = ZuiBPixel(px[0], px[1], px[2], px[3], m_bg.z);
        m_bg.quantize(out->getBytes());
        p->set(static_cast<void*>(&m_bg));
    } else if (p == out->oBuf()) {
        p->set(static_cast<void*>(serve()));
    }
    return ZuiMonadic::eval(p);
}

ZuiIBuf* ZuiDepthSlice::serve() {
    ZuiIPlug* out = m_result;
    out->cacheId()->asVoid();
    ZuiIBuf* request = out->getIBuf();
    if (!request) return nullptr;
    const int want = out->getMask(), have = m_in->getActive(), width = out->getRoiWidth();
    const Slab slab = m_slab;
    const bool key = width > 0 && ((want & ZuiIBuf::Alpha) || (slab.matteMult && (want & ZuiIBuf::RGB)));
    const bool depth = have & ZuiIBuf::Depth;
    ZuiIBuf* got;
    if (key && depth) {
        got = ZuiDepthKey::pullWithDepth(m_in, *request, width, m_desc, m_plane);
    } else {
        m_in->iBuf()->set(static_cast<void*>(request));
        got = m_in->getOBuf();
    }
    ZuiIBuf* answer = got ? request : nullptr;
    const int bytes = out->getBytes();
    if (got && !zuiCheckDepth(this, bytes)) answer = nullptr;
    if (answer && (want & ~have & ~ZuiIBuf::Depth))
        got->expand(width, bytes, m_in->getBPixel(), have, want & ~ZuiIBuf::Depth);
    if (answer && key && got->colorPtr && (!depth || got->depthPtr)) {
        const ZuiStrip s = ZuiStrip::ofRequest(*got, out->getRoi().x1, width, bytes);
        // A grey image has its green alone multiplied, with the red and blue the request
        // completed from it.
        const bool grey = (have & ZuiIBuf::RGB) != ZuiIBuf::RGB;
        const int colours = grey ? ZuiIBuf::Green | (want & ~have & (ZuiIBuf::Red | ZuiIBuf::Blue))
                                 : int(ZuiIBuf::RGB);
        const float flat = slab(m_in->getBPixel().z);
        const bool mult = slab.matteMult != 0;
        (void)s.withView([&](auto v) {
            for (int y = v.y1(); y < v.y2(); y++) {
                auto* px = v.row(y);
                const float* z = depth ? v.depthRow(y) : nullptr;
                for (int x = 0; x < v.width(); x++, px += 4)
                    depthSliceApply(px, z ? slab(z[x]) : flat, mult, colours);
            }
        });
    }
    std::vector<float>().swap(m_plane);
    return answer;
}

ZUI_CREATOR(DepthSlice, ZuiDepthSlice, ZUI_MONADIC_PLUGS, ZUI_DEPTH_SLICE_PLUGS)
