// Max and Min: the strength, the identity, the kernel and the script functions.
#include "ZuiMaxMin.h"

#include "ZuiClassName.h"
#include "ZuiComposeMath.h"
#include "ZuiMath.h"

ZUI_DEFINE_NODE_CLASS(ZuiMaxNode, "Max", ZuiDiadic);
ZUI_DEFINE_NODE_CLASS(ZuiMinNode, "Min", ZuiDiadic);

ZuiMaxMin::ZuiMaxMin(bool larger) : m_larger(larger) {
    addPlugs();
    m_cacheOut->cacheId()->addDependency(getPercent());
    getDodType()->set(4);
    getEffect()->addDependency(getPercent());
}

ZuiMaxMin::~ZuiMaxMin() {}

int ZuiMaxMin::eval(ZuiPlug* p) {
    if (p == getEffect() || p == m_cacheOut->cacheId()) {
        m_fraction = ZuiRound(getPercent()->asFloat() * 0.01f, 3);
        if (p == getEffect()) {
            if (m_fraction == 0.0f) p->set(0);
        } else {
            // Named by the clip mode in effect (none for images of one size), not the argument as
            // given.
            p->set(makeIdentity("%s(%s,%s,%d,%.10g)", className().text(), m_in->getCacheId().text(),
                                getBackground()->getCacheId().text(), getClipMode(),
                                double(m_fraction)));
        }
    }
    return ZuiDiadic::eval(p);
}

void ZuiMaxMin::composite(ZuiIBuf& dst, const ZuiIBuf& src, int width, int bytes, int mask, int) {
    const float p = m_fraction;
    if (p == 0.0f) return;
    const bool larger = m_larger;
    const int bits = zuiArithmeticChannels(mask);
    if (p == 1.0f) {
        zuiComposeChannels(dst, src, width, bytes, bits, [larger](auto tag) {
            typedef decltype(tag) T;
            return [larger](T f, T b) -> T { return (larger ? b > f : b < f) ? b : f; };
        });
        return;
    }
    zuiComposeChannels(dst, src, width, bytes, bits, [larger, p](auto tag) {
        typedef decltype(tag) T;
        return [larger, p](T f, T b) -> T {
            const T c = (larger ? b > f : b < f) ? b : f;
            if constexpr (ZuiChannel<T>::isFloat)
                return f + (c - f) * p;
            else
                return ZuiChannel<T>::fromScaled(float(f) + float(int(c) - int(f)) * p);
        };
    });
}

// ---------------------------------------------------------------------------------------
// Script functions

ZUI_CREATOR(Max, ZuiMaxNode, ZUI_MONADIC_PLUGS, ZUI_DIADIC_PLUGS, ZUI_MAXMIN_PLUGS)

ZUI_CREATOR(Min, ZuiMinNode, ZUI_MONADIC_PLUGS, ZUI_DIADIC_PLUGS, ZUI_MAXMIN_PLUGS)
