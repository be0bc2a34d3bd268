// The focus map: its wiring, the thresholds and identity, the channels asked of the input,
// the mapped background pixel, and the strip pulled with depth and mapped into alpha.
#include "ZuiFocusMap.h"

#include "ZuiClassName.h"
#include "ZuiDepthPull.h"
#include "ZuiMath.h"

#include <algorithm>
#include <cmath>

ZUI_DEFINE_NODE_CLASS(ZuiFocusMap, "FocusMap", ZuiMonadic);

ZuiFocusMap::ZuiFocusMap() {
    addPlugs();
    ZuiIPlug* out = m_result;
    ZuiIPlug* in = m_in;
    passThrough({out->active(), out->bPixel(), in->mask(), in->iBuf()}, {});
    out->active()->addDependency(in->active());
    out->bPixel()->addDependencies({out->cacheId(), in->bPixel(), in->active(), out->bytes()});
    in->mask()->addDependencies({out->mask(), in->active(), out->bytes()});
}

ZuiFocusMap::~ZuiFocusMap() {}

uint8_t ZuiFocusMap::mapOf(float z) const {
    uint8_t v = 128; // inside the band, and a depth that is not a number
    if (z > m_c)
        v = 0;
    else if (z < m_d)
        v = 255;
    else if (z > m_a)
        v = ZuiF2Bn(0.5f * (m_c - z) / (m_c - m_a));
    else if (z < m_b)
        v = ZuiF2Bn(0.5f + 0.5f * (m_b - z) / (m_b - m_d));
    return m_invert ? uint8_t(~v) : v;
}

void ZuiFocusMap::focusMap(uint8_t* color, int colorSkip, const float* depth, int depthSkip,
                           int width, int rows, int constant) const {
    const bool one = constant || !depth;
    const uint8_t background = mapOf(m_bgDepth);
    for (int y = 0; y < rows; y++) {
        uint8_t* px = color + ptrdiff_t(y) * (ptrdiff_t(width) * 4 + colorSkip);
        const float* z = one ? nullptr : depth + ptrdiff_t(y) * (ptrdiff_t(width) + depthSkip);
        for (int x = 0; x < width; x++) px[ptrdiff_t(x) * 4] = one ? background : mapOf(z[x]);
    }
}

// Whether a request of channels `want` gets the map: alpha of an 8-bit image with channels.
bool ZuiFocusMap::maps(int want) const {
    return (want & ZuiIBuf::Alpha) && m_result->getBytes() == 1 && m_in->getActive() != 0;
}

int ZuiFocusMap::eval(ZuiPlug* p) {
    ZuiIPlug* out = m_result;
    if (p == out->cacheId()) {
        const float focus = getFocus()->asFloat();
        const float d = std::fabs(getDof()->asFloat());
        const float r = std::max(std::fabs(getRange()->asFloat()), d);
        m_invert = getInvert()->asInt();
        m_a = focus + d;
        m_b = focus - d;
        m_c = focus + r;
        m_d = focus - r;
        // Named by the values the arguments come to as used, not the arguments as given.
        p->set(makeIdentity("%s(%s,%.10g,%.10g,%.10g,%d)", className().text(),
                            m_in->getCacheId().text(), double(focus), double(d), double(r),
                            m_invert));
    } else if (p == out->active()) {
        const int have = m_in->getActive();
        p->set(have ? have | ZuiIBuf::Alpha : 0);
    } else if (p == m_in->mask()) {
        const int want = out->getMask(), have = m_in->getActive();
        int mask = (maps(want) ? (want & ~ZuiIBuf::Alpha) | ZuiIBuf::Depth : want) & have;
        // The red and blue of a grey image are made from its green.
        if ((have & ZuiIBuf::RGB) == ZuiIBuf::Green && (want & (ZuiIBuf::Red | ZuiIBuf::Blue)))
            mask |= ZuiIBuf::Green;
        p->set(mask);
    } else if (p == out->bPixel()) {
        // The background gets the map of its own depth where the pixels do.
        out->cacheId()->asVoid();
        m_bg = m_in->getBPixel();
        if (maps(ZuiIBuf::Alpha)) {
            m_bg.a = float(mapOf(m_bg.z)) / 255.0f;
            m_bg.quantize(out->getBytes());
        }
        p->set(static_cast<void*>(&m_bg));
    } else if (p == out->oBuf()) {
        p->set(static_cast<void*>(serve()));
    }
    return ZuiMonadic::eval(p);
}

ZuiIBuf* ZuiFocusMap::serve() {
    ZuiIPlug* out = m_result;
    out->cacheId()->asVoid();
    ZuiIBuf* request = out->getIBuf();
    if (!request) return nullptr;
    const int want = out->getMask(), have = m_in->getActive(), width = out->getRoiWidth();
    const int bytes = out->getBytes();
    const bool map = width > 0 && request->colorPtr && maps(want);
    const bool withDepth = map && (have & ZuiIBuf::Depth);
    ZuiIBuf* got;
    if (withDepth) {
        got = zuiPullWithDepth(m_in, *request, width, m_desc, m_plane);
    } else {
        m_desc = *request;
        m_in->iBuf()->set(static_cast<void*>(&m_desc));
        got = m_in->getOBuf();
    }
    ZuiIBuf* answer = got ? request : nullptr;
    // The channels asked that the input lacks, from its background pixel; alpha, when
    // mapped, is written below.
    const int missing = want & ~have & ~(map ? int(ZuiIBuf::Alpha) : 0);
    if (answer && missing && width > 0) {
        if (!zuiCheckDepth(this, bytes))
            answer = nullptr;
        else
            m_desc.expand(width, bytes, m_in->getBPixel(), have, want & ~(map ? 1 : 0));
    }
    if (answer && map) {
        m_bgDepth = m_in->getBPixel().z;
        focusMap(static_cast<uint8_t*>(m_desc.colorPtr), m_desc.colorSkip,
                 withDepth ? m_desc.depthPtr : nullptr, m_desc.depthSkip, width, m_desc.rowCount,
                 !withDepth);
    }
    // The lent plane goes with the request.
    std::vector<float>().swap(m_plane);
    return answer;
}

ZUI_CREATOR(FocusMap, ZuiFocusMap, ZUI_MONADIC_PLUGS, ZUI_FOCUS_MAP_PLUGS)
