// AddMix (ZuiAddMix.h): the curve tables, the base's rules it changes (channels asked and
// created, pass-through outside each input's domain), the identity, the pixel pass and the
// script function.
#include "ZuiAddMix.h"

#include "ZuiClassName.h"
#include "ZuiComposeMath.h"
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
    getDodType()->set(4);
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
    if (evalInputsReading(p, ZuiIBuf::Alpha)) return ZuiDiadic::eval(p);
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
    } else if (p == out->cacheId() && getEffect()->asInt() == 2) {
        ZuiName bgText, bgValues, fgText, fgValues;
        curveTexts(getBgCurve(), bgText, bgValues);
        curveTexts(getFgCurve(), fgText, fgValues);
        // Not the arguments: the clip mode as the node applies it, and each curve by its
        // text and its sampled values.
        p->set(makeIdentity("%s(%s,%s,%d,%d,%s,%s /* %s,%s */)", className().text(),
                            m_in->getCacheId().text(), getBackground()->getCacheId().text(),
                            getClipMode(), getPreMultiplied()->asInt() != 0 ? 1 : 0,
                            bgText.text(), fgText.text(), bgValues.text(), fgValues.text()));
    }
    return ZuiDiadic::eval(p);
}

// ---------------------------------------------------------------------------------------
// The pixel pass

namespace {

// What one pixel pass reads: the tables, the flag and the channels it writes.
struct MixPass {
    const float *bgF, *fgF;
    const uint8_t *bgB, *fgB;
    bool pre;
    int first, last; // colour channels [first, last), internal indexes 1 blue .. 3 red
};

template <class T> auto mixPixel(const MixPass& m) {
    return [m](T* d, const T* s) {
        typedef ZuiChannel<T> C;
        if constexpr (C::isFloat) {
            const float a = d[0];
            const int k = ZuiAddMix::tableIndex(a);
            const float wf = m.fgF[k], wb = m.bgF[k];
            // A zero alpha (or NaN) has no quotient: the colour is used as stored.
            const bool divide = m.pre && (a > 0.0f || a < 0.0f);
            for (int c = m.first; c < m.last; c++) {
                const float f = divide ? d[c] / a : d[c];
                d[c] = f * wf + s[c] * wb;
            }
            d[0] = a * wf + s[0];
        } else if constexpr (sizeof(T) == 2) {
            const float full = 65535.0f;
            const float a = float(d[0]) / full;
            const int k = ZuiAddMix::tableIndex(a);
            const float wf = m.fgF[k], wb = m.bgF[k];
            const bool divide = m.pre && d[0] != 0;
            for (int c = m.first; c < m.last; c++) {
                const float f = divide ? float(d[c]) / float(d[0]) : float(d[c]) / full;
                d[c] = ZuiF2Sn(f * wf + float(s[c]) / full * wb);
            }
            d[0] = ZuiF2Sn(a * wf + float(s[0]) / full);
        } else {
            typedef ZuiCompose<uint8_t> K;
            const unsigned fa = d[0];
            const int k = ZuiAddMix::tableIndex(float(fa) / 255.0f);
            const unsigned wf = m.fgB[k], wb = m.bgB[k];
            for (int c = m.first; c < m.last; c++) {
                // The quotient back on the 0..255 scale, rounded as it is stored and once more.
                // A zero quotient stays 0 (0.5 is at or below the first rounding step).
                const float q = float(d[c]) / float(fa) * 255.0f + 0.5f;
                const unsigned f = !(m.pre && fa != 0) ? unsigned(d[c]) : q > 0.5f ? ZuiF2B(q) : 0;
                const unsigned v = K::rdiv(f * wf + unsigned(s[c]) * wb);
                d[c] = uint8_t(v > 255 ? 255 : v);
            }
            const unsigned v = K::rdiv(fa * wf) + s[0];
            d[0] = uint8_t(v > 255 ? 255 : v);
        }
    };
}

} // namespace

void ZuiAddMix::composite(ZuiIBuf& dst, const ZuiIBuf& src, int width, int bytes, int mask, int) {
    if ((mask & ZuiIBuf::RGBA) == 0) return;
    MixPass m{m_bgF, m_fgF, m_bgB, m_fgB, m_preMultiplied, 0, 0};
    // One colour asked: that colour and alpha; two or more: all four; alpha alone: alpha.
    zuiComposeColours(mask, m.first, m.last);
    zuiComposePixels(dst, src, width, bytes, [&m](auto tag) {
        typedef decltype(tag) T;
        return mixPixel<T>(m);
    });
}

// ---------------------------------------------------------------------------------------
// Script function

ZUITP_CREATOR(AddMix, ZuiAddMix, ZUI_MONADIC_PLUGS, ZUI_DIADIC_PLUGS, ZUI_ADDMIX_PLUGS)
