// AddMix (ZuiAddMix.h): the curve tables, the base's rules it changes (channels asked and
// created, pass-through outside each input's domain), the identity's arguments and the
// script function.
#include "ZuiAddMix.h"

#include "ZuiClassName.h"
#include "ZuiExprId.h"
#include "ZuiMath.h"
#include "ZuiScope.h"
#include "ZuiType.h"
#include "ZuitpArgText.h"

#include <string>

ZUI_DEFINE_NODE_CLASS(ZuiAddMix, "AddMix", ZuiDiadic);

ZuiAddMix::ZuiAddMix() {
    // Both curves read x from the member.
    getScope()->defExternVar(ZuiToken(ZuiToken::Identifier, ZuiSrc(), ZuiName("x")),
                             ZuiType::getType(ZuiToken::Float), &m_x);
    addPlugs();
    for (ZuiPlug* c : {getBgCurve(), getFgCurve()}) {
        // Kept as an expression whatever it reads, and run again at every read, so that each
        // sample sees the current x.
        c->setFlag(ZuiPlug::NoFold | ZuiPlug::XFunction, 1);
        c->set(ZuiName());
    }
    ZuiIPlug* out = m_cacheOut;
    getOutAMode()->addDependency(getIn1()->bPixel());
    getOutBMode()->addDependencies({getIn2()->bPixel(), getPreMultiplied()});
    getOutAMode()->unset();
    getOutBMode()->unset();
    getCurve()->addDependencies({getBgCurve(), getFgCurve(), out->bytes()});
    for (int i = 0; i < TableSize; i++) m_bgF[i] = m_fgF[i] = 0.0f, m_bgB[i] = m_fgB[i] = 0;
}

ZuiAddMix::~ZuiAddMix() {}

int ZuiAddMix::tableIndex(float a) {
    const float v = a * float(TableSize);
    if (!(v > 0.5f)) return 0; // NaN too
    const int k = ZuiF2S(v);
    return k < TableSize ? k : TableSize - 1;
}

void ZuiAddMix::rebuildTables() {
    struct Table {
        ZuiPlug* curve;
        float* f;
        uint8_t* b;
    } tables[2] = {{getBgCurve(), m_bgF, m_bgB}, {getFgCurve(), m_fgF, m_fgB}};
    for (int i = 0; i < TableSize; i++) {
        m_x = tofloat((unsigned short)i);
        for (const Table& t : tables) {
            const float v = t.curve->asFloat();
            if (v > 1.0f) {
                t.f[i] = 1.0f, t.b[i] = 255;
            } else if (v >= 0.0f) {
                t.f[i] = v, t.b[i] = uint8_t(v * 255.0f + 0.5f);
            } else {
                // Below 0, and NaN, which no table holds.
                t.f[i] = 0.0f, t.b[i] = 0;
            }
        }
    }
    m_x = 0.0f;
}

void ZuiAddMix::curveTexts(ZuiPlug* curve, ZuiName& text, ZuiName& values) {
    const ZuiName expr = curve->asExpr();
    text = ZuiExprId::bound(std::string(expr.isNull() ? "" : expr.text()));
    m_x = 0.0f;
    if (!curve->isValid()) curve->asVoid();
    values = ZuiExprId::bound(curve->hasError() ? std::string() : ZuiExprId::values(curve));
}

int ZuiAddMix::eval(ZuiPlug* p) {
    ZuiIPlug* out = m_cacheOut;
    auto allZero = [](const ZuiBPixel& b) {
        return b.a == 0.0f && b.b == 0.0f && b.g == 0.0f && b.r == 0.0f && b.z == 0.0f;
    };
    if (p == getCurve()) {
        rebuildTables();
    } else if (p == out->oBuf() || p == out->bPixel()) {
        // The tables and the flag the pixel pass reads, made before the base starts it.
        getCurve()->asVoid();
        m_preMultiplied = getPreMultiplied()->asInt() != 0;
    } else if (p == getOutAMode()) {
        p->set(allZero(getIn1()->getBPixel()) ? 1 : 2);
    } else if (p == getOutBMode()) {
        p->set(allZero(getIn2()->getBPixel()) && getPreMultiplied()->asInt() == 0 ? 0 : 2);
    }
    return ZuiDiadicOp::eval(p);
}

std::string ZuiAddMix::identityArguments() {
    ZuiName bgText, bgValues, fgText, fgValues;
    curveTexts(getBgCurve(), bgText, bgValues);
    curveTexts(getFgCurve(), fgText, fgValues);
    // Joined, not formatted: a curve's text has no length limit.
    return std::string(getPreMultiplied()->asInt() != 0 ? "1" : "0") + "," + bgText.text() +
           "," + fgText.text() + " /* " + bgValues.text() + "," + fgValues.text() + " */";
}

// ---------------------------------------------------------------------------------------
// Script function

ZUITP_CREATOR(AddMix, ZuiAddMix, ZUI_MONADIC_PLUGS, ZUI_DIADIC_PLUGS, ZUI_ADDMIX_PLUGS)
