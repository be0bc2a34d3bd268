// Emboss: the light vector and identity, the channels asked and given, the background, the
// luminance of each window line, the shading row worker and the script function.
#include "ZuiEmboss.h"

#include "ZuiClassName.h"

#include <cmath>
#include <cstring>

ZUI_DEFINE_NODE_CLASS(ZuiEmboss, "Emboss", ZuiMLines);

namespace {

// One row segment: the shade of each pixel from the green of the three float window lines
// (each at the segment's first window pixel) into green (and red and blue when asked), the
// centre's alpha into alpha, at the output's depth.
template <class T>
void embossRow(T* out, int width, int mask, const float* l0, const float* l1, const float* l2,
               float gain, float lx, float ly, float lz) {
    for (int x = 0; x < width; x++) {
        const double dx = double(gain) * (double(l1[x * 4 + 2]) - double(l1[(x + 2) * 4 + 2]));
        const double dy = double(gain) * (double(l0[(x + 1) * 4 + 2]) - double(l2[(x + 1) * 4 + 2]));
        const float shade = float((dx * lx + dy * ly + lz) / std::sqrt(dx * dx + dy * dy + 1.0));
        const T v = ZuiChannel<T>::fromUnit(shade);
        T* px = out + x * 4;
        if (mask & ZuiIBuf::Green) px[2] = v;
        if (mask & ZuiIBuf::Red) px[3] = v;
        if (mask & ZuiIBuf::Blue) px[1] = v;
        if (mask & ZuiIBuf::Alpha) px[0] = ZuiChannel<T>::fromUnit(l1[(x + 1) * 4]);
    }
}

} // namespace

ZuiEmboss::ZuiEmboss() : ZuiMLines(ComputesActive | ComputesBPixel | ComputesInMask) {
    addPlugs();
    getLMargin()->set(1);
    getRMargin()->set(1);
    getBMargin()->set(1);
    getTMargin()->set(1);
    getMode()->set(0);
    getFloatBuffers()->set(1);
    ZuiIPlug* r = m_result;
    ZuiIPlug* in = m_in;
    r->active()->addDependency(in->active());
    in->mask()->addDependencies({r->mask(), in->active()});
    r->bPixel()->addDependencies({r->cacheId(), in->bPixel(), in->bytes()});
    threadFlags = 1;
}

ZuiEmboss::~ZuiEmboss() {}

void ZuiEmboss::computeLight() {
    const float k = float(M_PI) * (1.0f / 180.0f);
    const double a = double(getAzimuth()->asFloat() * k), e = double(getElevation()->asFloat() * k);
    const float cosA = float(std::cos(a)), sinA = float(std::sin(a)), cosE = float(std::cos(e));
    m_lx = cosA * cosE;
    m_ly = sinA * cosE;
    m_lz = float(std::sin(e));
    m_gain = getGain()->asFloat();
}

int ZuiEmboss::eval(ZuiPlug* p) {
    ZuiIPlug* r = m_result;
    ZuiIPlug* in = m_in;
    if (p == r->cacheId()) {
        computeLight();
        p->set(argumentIdentity(10));
    } else if (p == r->active()) {
        int active = in->getActive();
        if (active & ZuiIBuf::RGB) active = (active & ~ZuiIBuf::RGB) | ZuiIBuf::Green;
        p->set(active);
    } else if (p == in->mask()) {
        // The shade is made from every colour channel the input has.
        int mask = r->getMask();
        if (mask & ZuiIBuf::RGB) mask |= ZuiIBuf::RGB;
        p->set(mask & in->getActive());
    } else if (p == r->bPixel()) {
        r->cacheId()->asVoid();
        m_bg = in->getBPixel();
        m_bg.b = m_bg.g = m_bg.r = m_lz;
        m_bg.quantize(in->getBytes());
        p->set(static_cast<void*>(&m_bg));
    } else if (p == r->oBuf()) {
        r->cacheId()->asVoid();
        m_bytes = in->getBytes();
    }
    return ZuiMLines::eval(p);
}

void ZuiEmboss::preProcessLine(ZuiIBuf& line, int width, int mask, int) {
    if ((mask & ZuiIBuf::RGB) == ZuiIBuf::RGB) line.luminance(width, 4, 0.3f, 0.59f, 0.11f);
}

void ZuiEmboss::processLine(ZuiIBuf& row, int width, int mask, int) {
    const ZuiIBuf* w = window(row);
    const int o = windowColumn(row);
    if ((mask & ZuiIBuf::RGBA) && row.colorPtr && w[1].colorPtr && width > 0)
        (void)zuiWithChannel(m_bytes, [&](auto tag) {
            typedef decltype(tag) T;
            embossRow<T>(static_cast<T*>(row.colorPtr), width, mask,
                         static_cast<const float*>(w[0].colorPtr) + ptrdiff_t(o) * 4,
                         static_cast<const float*>(w[1].colorPtr) + ptrdiff_t(o) * 4,
                         static_cast<const float*>(w[2].colorPtr) + ptrdiff_t(o) * 4, m_gain, m_lx,
                         m_ly, m_lz);
        });
    if ((mask & ZuiIBuf::Depth) && row.depthPtr && w[1].depthPtr)
        std::memcpy(row.depthPtr, w[1].depthPtr + o + 1, size_t(width) * sizeof(float));
}

ZUI_CREATOR(Emboss, ZuiEmboss, ZUI_MONADIC_PLUGS, ZUI_MLINES_PLUGS, ZUI_EMBOSS_PLUGS)
