// Add and subtract: the scaling of the Background, the base's plugs the operators preset
// and the script functions; the kernels are in the header.
#include "ZuiIAddSub.h"

#include "ZuiArithmetic.h"
#include "ZuiClassName.h"
#include "ZuiConform.h"
#include "ZuiMath.h"

// Splits the signed percent in two: its size scales the Background in a multiply node ahead of the
// conform node, and its sign picks adding or subtracting. The eval presets the effect, domain and
// pass-through plugs, then hands over to the base, which keeps those values.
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
    // The base has already wired the raw Background here, so that link is cut before the scaled
    // one takes its place.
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

// The scale has lost its sign, so a negative percent swaps the operation instead: adding at -50
// subtracts half the Background.
int ZuiIAddSub::effectiveOp(float s) const {
    if (s >= 0) return m_op;
    return m_op == Add ? Sub : Add;
}

void ZuiIAddSub::prepare() {
    m_strength = ZuiRound(getPercent()->asFloat(), 2);
}

int ZuiIAddSub::eval(ZuiPlug* p) {
    ZuiIPlug* out = m_cacheOut;
    const float percent = getPercent()->asFloat();
    if (p == getAbsPercent()) {
        // Four decimals of the factor match two of the percent: 33.333 gives 0.3333 here and 33.33
        // in prepare.
        p->set(ZuiRound(std::fabs(percent * 0.01f), 4));
    } else if (p == getEffect()) {
        // The strength the Background is scaled by decides, not the rounded percent.
        if (getAbsPercent()->asFloat() == 0.0f) p->set(0);
        return ZuiDiadic::eval(p);
    } else if (p == getDodType()) {
        // Where a zero Foreground is subtracted from, integer levels have no room below zero, so
        // the Background's domain adds nothing. Float keeps negatives and needs the union.
        const bool fgDomain = effectiveOp(percent) == Sub && getOutBytes()->asInt() != 4 &&
                              !(out->getActive() & ZuiIBuf::Depth) && colourZero(m_in->getBPixel());
        p->set(fgDomain ? 1 : 4);
    } else if (p == getOutAMode()) {
        // Adding to zero gives the Background itself; subtracting from it does not, so that case
        // is combined.
        p->set(effectiveOp(percent) != Sub && allZero(getIn1()->getBPixel()) ? 1 : 2);
    } else if (p == getOutBMode()) {
        // A zero Background leaves the Foreground as it is under either operation.
        p->set(allZero(getIn2()->getBPixel()) ? 0 : 2);
    }
    return ZuiDiadicOp::eval(p);
}

// ---------------------------------------------------------------------------------------
// Script functions

ZUI_CREATOR(IAdd, ZuiIAdd, ZUI_MONADIC_PLUGS, ZUI_DIADIC_PLUGS, ZUI_IADDSUB_PLUGS)

ZUI_CREATOR(ISub, ZuiISub, ZUI_MONADIC_PLUGS, ZUI_DIADIC_PLUGS, ZUI_IADDSUB_PLUGS)

ZUI_CREATOR(ISubA, ZuiISubA, ZUI_MONADIC_PLUGS, ZUI_DIADIC_PLUGS, ZUI_IADDSUB_PLUGS)
