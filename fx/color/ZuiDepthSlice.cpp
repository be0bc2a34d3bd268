// The depth slice: its identity, sliced background pixel, and the strip pulled with a depth
// plane (ZuiDepthMatte) and sliced in place.
#include "ZuiDepthSlice.h"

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
    m_result->cacheId()->addDependency(m_in->bPixel());
}

ZuiDepthSlice::~ZuiDepthSlice() {}

ZuiName ZuiDepthSlice::identity() {
    const float c = getCenter()->asFloat(), lo = getLo()->asFloat(), hi = getHi()->asFloat();
    Slab& s = m_slab;
    s.a = c + lo;
    s.b = c + hi;
    s.ma = c - lo;
    s.mb = c - hi;
    s.grad = getGrad()->asInt();
    s.mirror = getMirror()->asInt();
    s.matteMult = getMatteMult()->asInt();
    // Named by the centre and the slab's two ends it comes to, not the offsets as given.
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
    return same ? m_in->getCacheId() : id;
}

int ZuiDepthSlice::askOfInput(int want, int have) {
    const bool key = (want & ZuiIBuf::Alpha) || (m_slab.matteMult && (want & ZuiIBuf::RGB));
    return (key ? (want | ZuiIBuf::Depth) & ~ZuiIBuf::Alpha : want) & have;
}

void ZuiDepthSlice::background(ZuiBPixel& bg, int bytes) {
    float px[4] = {bg.a, bg.b, bg.g, bg.r};
    depthSliceApply(px, m_slab(bg.z), m_slab.matteMult != 0, ZuiIBuf::RGB);
    bg = ZuiBPixel(px[0], px[1], px[2], px[3], bg.z);
    bg.quantize(bytes);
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
        got = zuiPullWithDepth(m_in, *request, width, m_desc, m_plane);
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
