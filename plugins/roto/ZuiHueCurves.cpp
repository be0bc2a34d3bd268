// HueCurves (ZuiHueCurves.h): the curves sampled into tables with the identity, the channels,
// and the pass over a row.
#include "ZuiHueCurves.h"

#include "ZuiScope.h"
#include "ZuiType.h"
#include "ZuitpArgText.h"
#include "ZuitpCurveTable.h"

#include <cstring>

ZUI_DEFINE_NODE_CLASS(ZuiHueCurves, "HueCurves", ZuiMonadic);

ZuiHueCurves::ZuiHueCurves() {
    std::memset(&m_tables, 0, sizeof m_tables);
    // Every curve of the node reads xhue from the member.
    getScope()->defExternVar(ZuiToken(ZuiToken::Identifier, ZuiSrc(), ZuiName("xhue")),
                             ZuiType::getType(ZuiToken::Float), &m_xhue);
    addPlugs();
    for (ZuiPlug* curve : m_table) {
        // Kept as an expression whatever it reads, and run again at every read, so that each
        // sample sees the current xhue.
        curve->setFlag(ZuiPlug::NoFold | ZuiPlug::XFunction, 1);
        curve->set(ZuiName());
    }
}

ZuiHueCurves::~ZuiHueCurves() {}

namespace {

// FNV-1a over 32-bit words.
uint64_t hueCurvesDigest(uint64_t h, const void* data, size_t words) {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < words; i++) {
        uint32_t w;
        std::memcpy(&w, p + 4 * i, 4);
        h = (h ^ w) * 0x100000001b3ull;
    }
    return h;
}

} // namespace

ZuiName ZuiHueCurves::changedIdentity() {
    const ZuiName in = m_in->getCacheId();
    m_xhue = 0.0f;
    float* tables[PlugCount];
    for (int k = 0; k < PlugCount; k++) tables[k] = m_tables.t[k];
    zuitpSampleCurves(m_xhue, m_table, tables, PlugCount, TableSize);
    m_tables.any = false;
    for (int k = 0; k < PlugCount; k++) {
        bool active = false;
        for (float v : m_tables.t[k]) active |= v != 1.0f;
        m_tables.active[k] = active;
        m_tables.any |= active;
    }
    // The tables of the eight curves that change pixels, and whether the pass runs (which a
    // saturation limit alone can switch on).
    uint64_t digest = hueCurvesDigest(0xcbf29ce484222325ull, m_tables.t, size_t(SatLimit) * TableSize);
    const uint32_t runs = m_tables.any;
    digest = hueCurvesDigest(digest, &runs, 1);
    ZuiName texts[SatLimit];
    for (int k = 0; k < SatLimit; k++) texts[k] = m_table[k]->asSource();
    // Not the arguments: the curves as their sources are written, less the saturation
    // limit, whose effect the digest of the sampled tables carries.
    return makeIdentity("%s(%s,%s,%s,%s,%s,%s,%s,%s,%s,%016llx)", className().text(), in.text(),
                        texts[0].text(), texts[1].text(), texts[2].text(), texts[3].text(),
                        texts[4].text(), texts[5].text(), texts[6].text(), texts[7].text(),
                        static_cast<unsigned long long>(digest));
}

int ZuiHueCurves::askOfInput(int want) {
    if (m_tables.any && (want & ZuiIBuf::RGB)) want |= ZuiIBuf::RGB;
    return want & m_in->getActive();
}

int ZuiHueCurves::activeChannels(int have) {
    return m_tables.any && (have & ZuiIBuf::RGB) ? have | ZuiIBuf::RGB : have;
}

template <class T> void ZuiHueCurves::passRow(const Tables& t, T* px, int n) {
    const bool* on = t.active;
    for (int x = 0; x < n; x++, px += 4) {
        float r = zuitpUnit(px[3]), g = zuitpUnit(px[2]), b = zuitpUnit(px[1]);
        float mx = r, mn = r;
        if (g > mx) mx = g;
        if (b > mx) mx = b;
        if (g < mn) mn = g;
        if (b < mn) mn = b;
        const float delta = mx - mn;
        // Saturation and the hexcone hue in degrees; a grey or black pixel has hue 0.
        float s = 0.0f, h = 0.0f;
        if (mx > 0.0f) {
            s = delta / mx;
            if (delta != 0.0f) h = zuitpHexconeHue(r, g, b, mx, delta);
        }
        const int k = tableIndex(h);
        // Suppression towards the smallest channel, each channel by its own curve.
        if (on[RSuppress]) r = t.t[RSuppress][k] * r + (1.0f - t.t[RSuppress][k]) * mn;
        if (on[GSuppress]) g = t.t[GSuppress][k] * g + (1.0f - t.t[GSuppress][k]) * mn;
        if (on[BSuppress]) b = t.t[BSuppress][k] * b + (1.0f - t.t[BSuppress][k]) * mn;
        // Saturation about the luminance of the suppressed colour.
        if (on[Saturation]) {
            const float y = 0.299f * r + 0.587f * g + 0.114f * b, w = t.t[Saturation][k];
            r = w * r + (1.0f - w) * y;
            g = w * g + (1.0f - w) * y;
            b = w * b + (1.0f - w) * y;
        }
        // The gains count as much as the pixel is saturated: greys keep their value.
        if (on[RHue]) r *= (1.0f - s) + t.t[RHue][k] * s;
        if (on[GHue]) g *= (1.0f - s) + t.t[GHue][k] * s;
        if (on[BHue]) b *= (1.0f - s) + t.t[BHue][k] * s;
        if (on[Lumunance]) {
            const float m = (1.0f - s) + t.t[Lumunance][k] * s;
            r *= m;
            g *= m;
            b *= m;
        }
        if (r < 0.0f) r = 0.0f;
        if (g < 0.0f) g = 0.0f;
        if (b < 0.0f) b = 0.0f;
        px[3] = ZuiChannel<T>::fromUnit(r);
        px[2] = ZuiChannel<T>::fromUnit(g);
        px[1] = ZuiChannel<T>::fromUnit(b);
    }
}

template void ZuiHueCurves::passRow(const Tables&, uint8_t*, int);
template void ZuiHueCurves::passRow(const Tables&, uint16_t*, int);
template void ZuiHueCurves::passRow(const Tables&, float*, int);

ZUITP_CREATOR(HueCurves, ZuiHueCurves, ZUI_MONADIC_PLUGS, ZUI_HUE_CURVES_PLUGS)
// The second name of the same node: it makes a HueCurves, saved as such.
ZUITP_CREATOR(CHue, ZuiHueCurves, ZUI_MONADIC_PLUGS, ZUI_HUE_CURVES_PLUGS)
