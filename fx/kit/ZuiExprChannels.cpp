// The channel expressions of ColorX and LayerX (ZuiExprChannels.h).
#include "ZuiExprChannels.h"

#include "ZuiEval.h"
#include "ZuiExprId.h"
#include "ZuiExprLookup.h"
#include "ZuiFx.h"
#include "ZuiSPlug.h"
#include "ZuiType.h"

#include <algorithm>
#include <cctype>
#include <string>

// Only the evaluators are deleted here; the expression plugs were made through the node's addPlug
// and are left alone. Before bind the evaluator pointers are null, so the deletes do nothing.
ZuiExprChannels::~ZuiExprChannels() {
    for (int c = 4; c >= 0; c--) delete m_evals[c];
}

void ZuiExprChannels::addPlugs(ZuiNode* node) {
    const ZuiPlugSpec* rows = ZUI_PLUG_ROWS(ZUI_EXPR_CHANNELS_PLUGS);
    static const int channel[5] = {3, 2, 1, 0, 4}; // the rows' channels: red, green, ...
    for (int i = 0; i < 5; i++)
        m_expr[channel[i]] =
            node->addPlug(ZuiName(rows[i].name), ZuiPlugSpec::typeId(rows[i].type), ZuiPlug::Input);
}

// Call it once, after addPlugs: it dereferences m_expr and overwrites m_evals without deleting
// what was there.
void ZuiExprChannels::bind(ZuiPlug* identity, int flags, ZuiScope* scope) {
    const ZuiType floatType = ZuiType::getType(ZuiToken::Float);
    for (int c = 0; c < 5; c++) {
        // Kept as an expression even when it names one plug ("r").
        m_expr[c]->setFlag(ZuiPlug::NoFold | flags, 1);
        identity->addDependency(m_expr[c]);
        m_evals[c] = new ZuiEval(scope, 0);
        m_evals[c]->setType(floatType);
    }
}

// Both arrays are kept by pointer, not copied, so they must outlive their use here. They need at
// least five entries, the first five in channel order, because analyse takes variable c to be
// channel c's own.
void ZuiExprChannels::setVars(ZuiPlug* const* vars, const char* const* names, int count) {
    m_vars = vars;
    m_varNames = names;
    m_varCount = count;
}

void ZuiExprChannels::clearValues() {
    for (int k = 0; k < m_varCount; k++) *static_cast<float*>(m_vars[k]->getStorage()) = 0.0f;
}

bool ZuiExprChannels::readsOtherPlugs(ZuiPlug* expr) const {
    const ZuiPArray<ZuiPlug>& deps = expr->getDependencies();
    for (unsigned i = 0; i < deps.getCount(); i++)
        if (deps[i] && std::find(m_vars, m_vars + m_varCount, deps[i]) == m_vars + m_varCount)
            return true;
    return false;
}

void ZuiExprChannels::analyse(Analysis& out) {
    out = Analysis();
    for (int c = 0; c < 5; c++) {
        clearValues();
        ZuiPlug* e = m_expr[c];
        const ZuiName text = e->asExpr(), source = e->getFullPathName() + ".evaluator";
        m_evals[c]->setSource(text, source);
        // Run with the variables at zero, so the stored number is the channel's true value only
        // when the text reads no variable.
        m_constValues[c] = e->asFloat();
        // A text that reads plugs is compiled afresh at each analysis: a plug it read may
        // have been deleted since (and its script variable with it), which the expression
        // plug recompiles for but an evaluator keeping its compiled text would not notice.
        if (!e->hasError() && readsOtherPlugs(e)) {
            // Setting a different text in between makes the second call a change, which forces the
            // recompile.
            m_evals[c]->setSource(ZuiName(), source);
            m_evals[c]->setSource(text, source);
            out.readsPlugs = true;
        }
        // Compiled here, on the evaluating thread: a faulty text is reported under the
        // evaluator's name.
        if (!m_evals[c]->isCompiled()) m_evals[c]->compile();
        // Passed, faulty and lookup channels keep this plain name, so editing a lookup curve
        // leaves the per-pixel stage's identity part as it was.
        out.parts[c] = ZuiName(m_varNames[c]);
        if (e->hasError()) continue;
        int set = 0;
        bool others = false;
        std::string values;
        const ZuiPArray<ZuiPlug>& deps = e->getDependencies();
        for (unsigned i = 0; i < deps.getCount(); i++) {
            ZuiPlug* d = deps[i];
            int k = 0;
            while (k < m_varCount && m_vars[k] != d) k++;
            if (k < m_varCount) {
                set |= 1 << k;
            } else if (d) {
                ZuiExprId::appendValue(values, d);
                others = true;
            }
        }
        out.vars[c] = set;
        const int bit = 1 << c;
        const std::string own(text.text(), text.length());
        // For red (c = 3, bit 8), "r*g" gives set 8 + 4 = 12, and 12 & ~8 = 4, so it is per pixel;
        // "r*0.5" gives 8 and becomes a lookup; "0.5" gives 0 and is constant.
        if (set & ~bit) {
            out.perPixel |= bit;
            out.parts[c] = ZuiExprId::bound(others ? own + "/*" + values + "*/" : own);
        } else if (!set) {
            out.constant |= bit;
            out.parts[c] = ZuiExprId::bound(own + values);
        } else if (own != m_varNames[c]) {
            // Depth has no lookup: a text of z alone is computed per pixel.
            if (c == 4) {
                out.perPixel |= bit;
                out.parts[c] = ZuiExprId::bound(own + values);
            } else {
                out.lookup |= bit;
            }
        }
        if (set & PositionBits) out.posDependent = true;
    }
    clearValues();
}

// All four slots are written each time, so no curve from an earlier analysis stays behind. The
// depth bit of the mask is ignored.
void ZuiExprChannels::setLookups(ZuiExprLookup* lookup, int lookupMask) const {
    for (int c = 0; c < 4; c++)
        lookup->exprPlug(c)->set((lookupMask & (1 << c)) ? lookupRewrite(m_expr[c]->asExpr())
                                                         : ZuiName("x"));
}

// The texts are compared as written, so "0.5" and "0.50" do not count as equal. Bits are only
// removed: red and blue go, and green stands for the three.
int ZuiExprChannels::greyActive(int active, int made) const {
    const ZuiName r = m_expr[3]->asExpr();
    if ((made & ZuiIBuf::RGB) == ZuiIBuf::RGB && r == m_expr[2]->asExpr() &&
        r == m_expr[1]->asExpr())
        active &= ZuiIBuf::Green | ZuiIBuf::Alpha | ZuiIBuf::Depth;
    return active;
}

// The caller sets the variables first and gives *out[c] a starting value, which stays when the
// text is in error or its evaluation fails.
void ZuiExprChannels::evalOnce(float* const out[5]) {
    for (int c : {3, 2, 1, 0, 4}) {
        if (m_expr[c]->hasError()) continue;
        ZuiValue v;
        v.bits = 0;
        if (m_evals[c]->evalChecked(v) == 0) *out[c] = v.f;
    }
    clearValues();
}

// Needs an earlier analyse. All five stored values are passed on, so `mask` must hold constant
// channels only; another channel would be filled with its text's value at zeroed variables.
void ZuiExprChannels::fillConstants(ZuiIBuf* buf, int width, int bytes, int mask) const {
    const ZuiBPixel k(m_constValues[0], m_constValues[1], m_constValues[2], m_constValues[3],
                      m_constValues[4]);
    buf->fill(width, bytes, k, mask);
}

ZuiName ZuiExprChannels::lookupRewrite(const ZuiName& text) {
    std::string s(text.text(), text.length());
    auto word = [&](size_t i) {
        // The cast matters because isalnum is undefined for negative char values.
        const unsigned char c = static_cast<unsigned char>(s[i]);
        return std::isalnum(c) || c == '_';
    };
    for (size_t i = 0; i < s.size(); i++) {
        const char c = s[i];
        if (c != 'r' && c != 'g' && c != 'b' && c != 'a') continue;
        // In "max(r,0.2)" the a of max has letters beside it and stays, while r becomes x, giving
        // "max(x,0.2)".
        if ((i > 0 && word(i - 1)) || (i + 1 < s.size() && word(i + 1))) continue;
        s[i] = 'x';
    }
    return ZuiName::getString(s.c_str(), unsigned(s.size()));
}

void ZuiExprChannels::pixelUnits(ZuiSPlug* settings, float& xu, float& yu) {
    xu = settings->xPixelUnit()->asFloat();
    yu = settings->yPixelUnit()->asFloat();
    // Only an exact zero is replaced; a negative or fractional unit is returned as set.
    if (xu == 0.0f) xu = 1.0f;
    if (yu == 0.0f) yu = 1.0f;
}
