// Expression lookups (ZuiExprLookup.h): the curves of x, their definition ids and the
// threading rule.
#include "ZuiExprLookup.h"

#include "ZuiExprId.h"
#include "ZuiScope.h"
#include "ZuiType.h"

#include <cmath>

ZUI_DEFINE_NODE_CLASS(ZuiExprLookup, "Lookup", ZuiLookup);
ZUI_DEFINE_NODE_CLASS(ZuiExprLookupHSV, "LookupHSV", ZuiExprLookup);
ZUI_DEFINE_NODE_CLASS(ZuiExprLookupHLS, "LookupHLS", ZuiExprLookup);

ZuiExprLookup::ZuiExprLookup() {
    // Every expression of the node reads x from the member.
    getScope()->defExternVar(ZuiToken(ZuiToken::Identifier, ZuiSrc(), ZuiName("x")),
                             ZuiType::getType(ZuiToken::Float), &m_x);
    addPlugs();
    for (int c = 0; c < 4; c++) {
        ZuiPlug* e = exprPlug(c);
        // Kept as an expression whatever it reads, and run again at every read, so that each
        // curve evaluation sees the current x.
        e->setFlag(ZuiPlug::NoFold | ZuiPlug::XFunction, 1);
        e->set(ZuiName());
        defId(c)->addDependency(e);
    }
    // Float values run through the curve one by one, writing m_x: one thread until the
    // input is known to be 8-bit or 16-bit.
    m_threaded = false;
}

ZuiExprLookup::~ZuiExprLookup() {}

ZuiExprLookupHSV::ZuiExprLookupHSV() {
    m_colorSpace = HSV;
}

ZuiExprLookupHLS::ZuiExprLookupHLS() {
    m_colorSpace = HLS;
}

bool ZuiExprLookup::isIdentityText(const ZuiName& text) {
    return text.isNull() || text == ZuiName("x") || text == ZuiName("JSplineV(x,1,0@0,1@1)");
}

int ZuiExprLookup::eval(ZuiPlug* p) {
    const int channel = defIdChannel(p);
    if (channel >= 0) {
        m_exprMask = 0;
        for (int c = 0; c < 4; c++) {
            ZuiName id;
            m_x = 0.0f;
            ZuiPlug* e = exprPlug(c);
            if (!e->isValid()) e->asVoid();
            if (!e->hasError()) {
                const ZuiName text = e->asExpr();
                if (!isIdentityText(text)) {
                    m_exprMask |= 1 << c;
                    id = className() + ZuiExprId::of(text, e);
                }
            }
            setDefId(c, id);
        }
        setDefId(4, ZuiName());
    } else if (p == m_out->cacheId()) {
        getEffectiveInput();
        m_in->cacheId()->asVoid();
        m_threaded = m_in->getBytes() != 4;
    } else if (p == m_out->oBuf()) {
        // The strip works at the depth of the effective input, whatever asked the identity.
        m_threaded = m_scIn->getBytes() != 4;
    }
    return ZuiLookup::eval(p);
}

float ZuiExprLookup::fofx(float x, int c) const {
    if (c < 0 || c > 3 || !(m_exprMask & (1 << c))) return x;
    m_x = x;
    float v = exprPlug(c)->asFloat();
    if (c == 3 && m_colorSpace != RGB) {
        // A hue: whole turns removed, so 1.25 is 0.25, -0.25 is 0.75, 1 is 0 and -1 is 1.
        v = v >= 0.0f ? v - std::trunc(v) : v + std::trunc(1.0f - v);
    }
    return v;
}

// The creators: LookupHSV and LookupHLS name the colour slots after their space.
namespace {

ZuiIPlug* makeLookup(ZuiExprLookup* node, std::initializer_list<ZuiPlug*> images,
                     std::initializer_list<const char*> texts, const char* names) {
    ZuiIPlug* out = ZuiFx::setUpCreated(node, images, texts, ZuiFx::NullIsZero);
    if (names)
        for (int c = 3; c >= 1; c--) {
            const char name[] = {names[3 - c], 'E', 'x', 'p', 'r', 0};
            node->exprPlug(c)->setName(ZuiName(name));
        }
    return out;
}

} // namespace

#define ZUI_EXPR_LOOKUP_CREATOR_(NAME, CLASS, NAMES)                                               \
    ZUI_CREATOR_BODY(NAME, Filled, ZUI_MONADIC_PLUGS, ZUI_EXPR_LOOKUP_PLUGS) {                     \
        return makeLookup(new CLASS, ZUI_CREATOR_IMAGES(ZUI_MONADIC_PLUGS, ZUI_EXPR_LOOKUP_PLUGS), \
                          ZUI_CREATOR_TEXTS(ZUI_MONADIC_PLUGS, ZUI_EXPR_LOOKUP_PLUGS), NAMES);     \
    }
ZUI_EXPR_LOOKUP_CREATOR_(Lookup, ZuiExprLookup, nullptr)
ZUI_EXPR_LOOKUP_CREATOR_(LookupHSV, ZuiExprLookupHSV, "hsv")
ZUI_EXPR_LOOKUP_CREATOR_(LookupHLS, ZuiExprLookupHLS, "hls")
