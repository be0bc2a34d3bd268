// Add and subtract: the scaling of the Background, the base's plugs the operators preset,
// the three kernels and the script functions.
#include "ZuiIAddSub.h"

#include "ZuiArithmetic.h"
#include "ZuiClassName.h"
#include "ZuiComposeMath.h"
#include "ZuiConform.h"
#include "ZuiMath.h"

#include <algorithm>
#include <cmath>

ZUI_DEFINE_CLASS_NAME(ZuiIAddSub, "ZuiIAddSub", ZuiDiadic);
ZUI_DEFINE_NODE_CLASS(ZuiIAdd, "IAdd", ZuiIAddSub);
ZUI_DEFINE_NODE_CLASS(ZuiISub, "ISub", ZuiIAddSub);
ZUI_DEFINE_NODE_CLASS(ZuiISubA, "ISubA", ZuiIAddSub);

namespace {

bool colourZero(const ZuiBPixel& p) {
    return p.a == 0 && p.b == 0 && p.g == 0 && p.r == 0;
}
bool allZero(const ZuiBPixel& p) {
    return colourZero(p) && p.z == 0;
}

} // namespace

ZuiIAddSub::ZuiIAddSub() {
    // The Background reaches its conform node through the multiply node that scales it.
    m_scale = new ZuiMult;
    m_scale->setParent(this);
    m_scale->getIn()->connect(getBackground());
    getConform(1)->getIn()->disconnect();
    getConform(1)->getIn()->connect(m_scale->getOut());
    addPlugs();
    getAbsPercent()->addDependency(getPercent());
    for (int c = 0; c < 5; c++) m_scale->valuePlug(c)->connect(getAbsPercent());

    ZuiIPlug* out = m_cacheOut;
    out->cacheId()->addDependency(getPercent());
    getDodType()->addDependencies({m_in->bPixel(), out->active(), getOutBytes(), getPercent()});
    getEffect()->addDependency(getPercent());
    getOutAMode()->addDependencies({getIn1()->bPixel(), getPercent()});
    getOutBMode()->addDependency(getIn2()->bPixel());
}

ZuiIAddSub::~ZuiIAddSub() {}

int ZuiIAddSub::effectiveOp(float s) const {
    if (s >= 0) return m_op;
    return m_op == Add ? Sub : Add;
}

int ZuiIAddSub::eval(ZuiPlug* p) {
    ZuiIPlug* out = m_cacheOut;
    const float percent = getPercent()->asFloat();
    if (p == getAbsPercent()) {
        p->set(ZuiRound(std::fabs(percent * 0.01f), 4));
    } else if (p == getEffect()) {
        if (getAbsPercent()->asFloat() == 0.0f) p->set(0);
    } else if (p == getDodType()) {
        const bool fgDomain = effectiveOp(percent) == Sub && getOutBytes()->asInt() != 4 &&
                              !(out->getActive() & ZuiIBuf::Depth) && colourZero(m_in->getBPixel());
        p->set(fgDomain ? 1 : 4);
    } else if (p == getOutAMode()) {
        p->set(effectiveOp(percent) != Sub && allZero(getIn1()->getBPixel()) ? 1 : 2);
    } else if (p == getOutBMode()) {
        p->set(allZero(getIn2()->getBPixel()) ? 0 : 2);
    } else if (p == out->cacheId()) {
        m_strength = ZuiRound(percent, 2);
        // Named by the clip mode in effect (none for images of one size), not the argument as
        // given.
        p->set(makeIdentity("%s(%s,%s,%d,%g)", className().text(), m_in->getCacheId().text(),
                            getBackground()->getCacheId().text(), getClipMode(),
                            double(m_strength)));
    }
    return ZuiDiadic::eval(p);
}

void ZuiIAddSub::composite(ZuiIBuf& dst, const ZuiIBuf& src, int width, int bytes, int mask, int) {
    if (m_strength == 0.0f) return;
    const int op = effectiveOp(m_strength);
    if (mask & ZuiIBuf::Depth)
        zuiComposeDepth(dst, src, width, bytes, [op](float f, float b) {
            return op == Add ? f + b : op == Sub ? f - b : std::fabs(f - b);
        });
    const int bits = zuiArithmeticChannels(mask);
    auto make = [op](auto tag) {
        typedef decltype(tag) T;
        return [op](T f, T b) -> T {
            if constexpr (ZuiChannel<T>::isFloat) {
                return op == Add ? f + b : op == Sub ? f - b : std::fabs(f - b);
            } else {
                const int full = int(ZuiChannel<T>::full);
                if (op == Add) return T(std::min(int(f) + int(b), full));
                if (op == Sub) return T(std::max(int(f) - int(b), 0));
                return T(f > b ? f - b : b - f);
            }
        };
    };
    zuiComposeChannels(dst, src, width, bytes, bits, make);
}

// ---------------------------------------------------------------------------------------
// Script functions

ZUI_CREATOR(IAdd, ZuiIAdd, ZUI_MONADIC_PLUGS, ZUI_DIADIC_PLUGS, ZUI_IADDSUB_PLUGS)

ZUI_CREATOR(ISub, ZuiISub, ZUI_MONADIC_PLUGS, ZUI_DIADIC_PLUGS, ZUI_IADDSUB_PLUGS)

ZUI_CREATOR(ISubA, ZuiISubA, ZUI_MONADIC_PLUGS, ZUI_DIADIC_PLUGS, ZUI_IADDSUB_PLUGS)
