// Multiply and divide: the strength node, the base's plugs each presets, the kernels and the
// script functions.
#include "ZuiIMultDiv.h"

#include "ZuiArithmetic.h"
#include "ZuiClassName.h"
#include "ZuiComposeMath.h"
#include "ZuiConform.h"
#include "ZuiMath.h"

#include <algorithm>

ZUI_DEFINE_NODE_CLASS(ZuiIMult, "IMult", ZuiDiadic);
ZUI_DEFINE_NODE_CLASS(ZuiIDiv, "IDiv", ZuiDiadic);

namespace {

bool zeroPixel(const ZuiBPixel& p) {
    return p.a == 0 && p.b == 0 && p.g == 0 && p.r == 0 && p.z == 0;
}

// A product at a depth: (F x B + half) / full in integers wide enough for it.
template <class T> T multiply(T f, T b) {
    if constexpr (ZuiChannel<T>::isFloat) {
        return f * b;
    } else {
        typedef ZuiCompose<T> C;
        return T(C::rdiv(typename C::Wide(f) * b));
    }
}

} // namespace

ZuiIMultDiv::ZuiIMultDiv() {
    // The Background reaches its conform node through the node that pulls it towards 1.
    m_strengthNode = new ZuiMultInv;
    m_strengthNode->setParent(this);
    m_strengthNode->getIn()->connect(getBackground());
    getConform(1)->getIn()->disconnect();
    getConform(1)->getIn()->connect(m_strengthNode->getOut());
    addPlugs();
    for (int c = 0; c < 5; c++) m_strengthNode->valuePlug(c)->connect(getPercent());
    m_strengthNode->getIgnoreZero()->connect(getIgnoreZero());
    m_cacheOut->cacheId()->addDependencies({getPercent(), getIgnoreZero()});
    getEffect()->addDependency(getPercent());
}

ZuiIMultDiv::~ZuiIMultDiv() {}

// ---------------------------------------------------------------------------------------
// IMult

ZuiIMult::ZuiIMult() {
    ZuiIPlug* out = m_cacheOut;
    for (ZuiPlug* p : {getIn1()->mask(), getIn2()->mask(), getIn1CreateChannels(),
                       getIn2CreateChannels(), out->active()})
        p->addDependency(getIgnoreZero());
    getDodType()->addDependencies({getIn1()->bPixel(), getIn2()->bPixel(), getIgnoreZero()});
    getOutAMode()->addDependencies({getIn1()->bPixel(), getIgnoreZero()});
    getOutBMode()->addDependencies({getIn2()->bPixel(), getIgnoreZero()});
}

int ZuiIMult::eval(ZuiPlug* p) {
    ZuiIPlug* out = m_cacheOut;
    const bool ignore = getIgnoreZero()->asInt() != 0;
    if (p == getEffect()) {
        if (getPercent()->asFloat() == 0.0f) p->set(0);
    } else if (p == getIn1CreateChannels() || p == getIn2CreateChannels()) {
        if (ignore) {
            p->set(ZuiName("rgbaz"));
        } else {
            int u = m_in->getActive() | getBackground()->getActive();
            if (u & ZuiIBuf::Green) u |= ZuiIBuf::Red | ZuiIBuf::Blue;
            if (u) p->set(ZuiIBuf::maskToStr(u));
        }
    } else if (p == getIn1()->mask()) {
        p->set(getIn1()->getActive() & (ignore ? 31 : out->getMask()));
    } else if (p == getIn2()->mask()) {
        p->set(getIn2()->getActive() & (ignore ? 31 : out->getMask()));
    } else if (p == getOutAMode()) {
        p->set(zeroPixel(getIn1()->getBPixel()) ? (ignore ? 1 : 0) : 2);
    } else if (p == getOutBMode()) {
        p->set(zeroPixel(getIn2()->getBPixel()) ? (ignore ? 0 : 1) : 2);
    } else if (p == getDodType()) {
        const bool z1 = zeroPixel(getIn1()->getBPixel()), z2 = zeroPixel(getIn2()->getBPixel());
        p->set(ignore ? 4 : z1 && z2 ? 3 : z1 ? 1 : z2 ? 2 : 4);
    } else if (p == out->cacheId()) {
        m_ignoreZero = ignore;
        // Named by the clip mode in effect (none for images of one size), not the argument as
        // given.
        p->set(makeIdentity("%s(%s,%s,%d,%g,%d)", className().text(), m_in->getCacheId().text(),
                            getBackground()->getCacheId().text(), getClipMode(),
                            double(getPercent()->asFloat()), int(ignore)));
    }
    return ZuiDiadic::eval(p);
}

void ZuiIMult::composite(ZuiIBuf& dst, const ZuiIBuf& src, int width, int bytes, int mask, int) {
    if (!m_ignoreZero) {
        if (mask & ZuiIBuf::Depth)
            zuiComposeDepth(dst, src, width, bytes, [](float f, float b) { return f * b; });
        zuiComposeChannels(dst, src, width, bytes, zuiArithmeticChannels(mask), [](auto tag) {
            typedef decltype(tag) T;
            return [](T f, T b) { return multiply<T>(f, b); };
        });
        return;
    }
    // Zero pixels are kept out: a zero Background leaves the Foreground, a zero Foreground
    // takes the Background, on all four channels and depth. Without colour planes the rule
    // looks at depth alone; without depth planes at colour alone.
    const ZuiIRect rect(0, dst.firstRow, width, dst.firstRow + dst.rowCount);
    const ZuiStrip to(dst, rect, bytes), from(src, rect, bytes);
    const bool colour = dst.colorPtr && src.colorPtr, depth = dst.depthPtr && src.depthPtr;
    if (!colour && !depth) return;
    (void)zuiWithChannel(bytes, [&](auto tag) {
        typedef decltype(tag) T;
        ZuiStripView<T> d, s;
        if (colour) d = to.view<T>(), s = from.view<T>();
        for (int y = rect.y1; y < rect.y2; y++) {
            T* dp = colour ? d.row(y) : nullptr;
            const T* sp = colour ? s.row(y) : nullptr;
            float* dz = depth ? to.depthRow(y) : nullptr;
            const float* sz = depth ? from.depthRow(y) : nullptr;
            for (int x = 0; x < width; x++) {
                const bool bZero = (!colour || (!sp[0] && !sp[1] && !sp[2] && !sp[3])) &&
                                   (!depth || sz[x] == 0.0f);
                if (!bZero) {
                    const bool fZero = (!colour || (!dp[0] && !dp[1] && !dp[2] && !dp[3])) &&
                                       (!depth || dz[x] == 0.0f);
                    if (fZero) {
                        if (colour) std::copy(sp, sp + 4, dp);
                        if (depth) dz[x] = sz[x];
                    } else {
                        if (colour)
                            for (int c = 0; c < 4; c++) dp[c] = multiply<T>(dp[c], sp[c]);
                        if (depth) dz[x] *= sz[x];
                    }
                }
                if (colour) dp += 4, sp += 4;
            }
        }
    });
}

// ---------------------------------------------------------------------------------------
// IDiv

ZuiIDiv::ZuiIDiv() {
    getIgnoreZero()->set(1);
    getDodType()->set(4);
    m_cacheOut->active()->addDependencies({getIn1()->active(), getIn2()->active()});
}

int ZuiIDiv::eval(ZuiPlug* p) {
    ZuiIPlug* out = m_cacheOut;
    if (p == getEffect()) {
        m_strength = ZuiRound(getPercent()->asFloat(), 2);
        if (m_strength == 0.0f) p->set(0);
    } else if (p == out->active() && getEffect()->asInt() == 2) {
        const int a1 = getIn1()->getActive(), a2 = getIn2()->getActive();
        const int colour =
            (a1 & ZuiIBuf::RGB) && (a2 & ZuiIBuf::RGB) ? (a1 | a2) & ZuiIBuf::RGB : 0;
        p->set(colour | (a2 & (ZuiIBuf::Alpha | ZuiIBuf::Depth)));
    } else if (p == out->cacheId()) {
        m_strength = ZuiRound(getPercent()->asFloat(), 2);
        m_ignoreZero = getIgnoreZero()->asInt() != 0;
        p->set(makeIdentity("%s(%s,%s,%d,%g,%d)", className().text(), m_in->getCacheId().text(),
                            getBackground()->getCacheId().text(), getClipMode(), double(m_strength),
                            getIgnoreZero()->asInt()));
    }
    return ZuiDiadic::eval(p);
}

// A divisor without alpha divides no alpha: the output carries none, and its alpha stays the
// Foreground's rather than what a zero divided by a zero gives (full, with ignoreZero off),
// which would hand an image of colours an alpha of its own.
void ZuiIDiv::computeBackground() {
    ZuiDiadic::computeBackground();
    if (getEffect()->asInt() != 2) return;
    const ZuiBPixel divisor = getIn2()->getBPixel();
    if (!(getIn2()->getActive() & ZuiIBuf::Alpha) && divisor.a == 0)
        m_bg.a = getIn1()->getBPixel().a;
}

void ZuiIDiv::composite(ZuiIBuf& dst, const ZuiIBuf& src, int width, int bytes, int mask, int) {
    const bool ignore = m_ignoreZero;
    zuiComposeChannels(dst, src, width, bytes, zuiArithmeticChannels(mask), [ignore](auto tag) {
        typedef decltype(tag) T;
        return [ignore](T f, T b) -> T {
            if constexpr (ZuiChannel<T>::isFloat) {
                if (b == 0) return ignore ? f : 1000000.0f;
                return f / b;
            } else {
                typedef ZuiCompose<T> C;
                if (b == 0) return ignore ? f : T(C::full);
                return T(std::min<typename C::Wide>(typename C::Wide(f) * C::full / b, C::full));
            }
        };
    });
}

// ---------------------------------------------------------------------------------------
// Script functions

ZUI_CREATOR(IMult, ZuiIMult, ZUI_MONADIC_PLUGS, ZUI_DIADIC_PLUGS, ZUI_IMULTDIV_PLUGS)

ZUI_CREATOR(IDiv, ZuiIDiv, ZUI_MONADIC_PLUGS, ZUI_DIADIC_PLUGS, ZUI_IMULTDIV_PLUGS)
