// Multiply and divide: the strength node, the base's plugs each presets, the identities and
// the script functions; the kernel is in the header.
#include "ZuiIMultDiv.h"

#include "ZuiArithmetic.h"
#include "ZuiClassName.h"
#include "ZuiConform.h"
#include "ZuiMath.h"

// Both operators put a strength node between the Background and its conform node, so the operation
// sees a Background already pulled towards 1. Each eval sets the plugs that depend on the zero
// rule or on the channels present, then ends in ZuiDiadicOp::eval. prepare copies the settings
// into members that the kernel, the identity texts and passesForeground read, so it has to run
// before them.
ZUI_DEFINE_NODE_CLASS(ZuiIMult, "IMult", ZuiDiadic);
ZUI_DEFINE_NODE_CLASS(ZuiIDiv, "IDiv", ZuiDiadic);

namespace {

// Depth counts too: a black, transparent pixel with a depth of 0.5 is not zero.
bool zeroPixel(const ZuiBPixel& p) {
    return p.a == 0 && p.b == 0 && p.g == 0 && p.r == 0 && p.z == 0;
}

} // namespace

ZuiIMultDiv::ZuiIMultDiv(bool divide) : m_divide(divide) {
    // The Background reaches its conform node through the node that pulls it towards 1.
    m_strengthNode = new ZuiMultInv;
    m_strengthNode->setParent(this);
    m_strengthNode->getIn()->connect(getBackground());
    getConform(1)->getIn()->disconnect();
    getConform(1)->getIn()->connect(m_strengthNode->getOut());
    addPlugs();
    // One percentage drives all five values; addPlugs has to come first, as it makes the plug
    // connected here.
    for (int c = 0; c < 5; c++) m_strengthNode->valuePlug(c)->connect(getPercent());
    m_strengthNode->getIgnoreZero()->connect(getIgnoreZero());
    m_cacheOut->cacheId()->addDependencies({getPercent(), getIgnoreZero()});
    getEffect()->addDependency(getPercent());
}

ZuiIMultDiv::~ZuiIMultDiv() {}

void ZuiIMultDiv::prepare() {
    // A percent of 0.004 becomes 0 here, which makes IDiv pass the Foreground through; IMult tests
    // the unrounded m_percent instead, so there 0.004 still counts as an operation.
    m_strength = ZuiRound(getPercent()->asFloat(), 2);
    m_ignoreZero = getIgnoreZero()->asInt() != 0;
}

// ---------------------------------------------------------------------------------------
// IMult

ZuiIMult::ZuiIMult() : ZuiIMultDiv(false) {
    ZuiIPlug* out = m_cacheOut;
    for (ZuiPlug* p : {getIn1()->mask(), getIn2()->mask(), getIn1CreateChannels(),
                       getIn2CreateChannels(), out->active()})
        p->addDependency(getIgnoreZero());
    getDodType()->addDependencies({getIn1()->bPixel(), getIn2()->bPixel(), getIgnoreZero()});
    getOutAMode()->addDependencies({getIn1()->bPixel(), getIgnoreZero()});
    getOutBMode()->addDependencies({getIn2()->bPixel(), getIgnoreZero()});
}

void ZuiIMult::prepare() {
    ZuiIMultDiv::prepare();
    m_percent = getPercent()->asFloat();
}

std::string ZuiIMult::identityArguments() {
    return argumentsText("%g,%d", double(m_percent), int(m_ignoreZero));
}

int ZuiIMult::eval(ZuiPlug* p) {
    ZuiIPlug* out = m_cacheOut;
    const bool ignore = getIgnoreZero()->asInt() != 0;
    if (p == getIn1CreateChannels() || p == getIn2CreateChannels()) {
        if (ignore) {
            p->set(ZuiName("rgbaz"));
        } else {
            int u = m_in->getActive() | getBackground()->getActive();
            // Green in either input brings red and blue: a green-only Foreground with an
            // alpha-only Background gives rgba.
            if (u & ZuiIBuf::Green) u |= ZuiIBuf::Red | ZuiIBuf::Blue;
            if (u) p->set(ZuiIBuf::maskToStr(u));
        }
    } else if (p == getIn1()->mask()) {
        // The zero test reads colour, alpha and depth together, so with `ignore` every active
        // channel is fetched (31 is the five low bits), even when the output is asked for one
        // alone.
        p->set(getIn1()->getActive() & (ignore ? 31 : out->getMask()));
    } else if (p == getIn2()->mask()) {
        p->set(getIn2()->getActive() & (ignore ? 31 : out->getMask()));
    } else if (p == getOutAMode()) {
        // Beyond a zero Foreground's domain the result is the Background with `ignore` (1), else
        // the zero Foreground itself (0); a non-zero pixel needs the real product (2).
        p->set(zeroPixel(getIn1()->getBPixel()) ? (ignore ? 1 : 0) : 2);
    } else if (p == getOutBMode()) {
        p->set(zeroPixel(getIn2()->getBPixel()) ? (ignore ? 0 : 1) : 2);
    } else if (p == getDodType()) {
        const bool z1 = zeroPixel(getIn1()->getBPixel()), z2 = zeroPixel(getIn2()->getBPixel());
        // A product is zero wherever one side is, so a zero Foreground background limits the
        // output to the Foreground's domain (1), a zero Background to its own (2), and both to the
        // overlap (3). With `ignore` a zero side lets the other through, so neither domain is a
        // bound (4).
        p->set(ignore ? 4 : z1 && z2 ? 3 : z1 ? 1 : z2 ? 2 : 4);
    }
    return ZuiDiadicOp::eval(p);
}

// ---------------------------------------------------------------------------------------
// IDiv

ZuiIDiv::ZuiIDiv() : ZuiIMultDiv(true) {
    getIgnoreZero()->set(1);
    getDodType()->set(4);
    m_cacheOut->active()->addDependencies({getIn1()->active(), getIn2()->active()});
}

std::string ZuiIDiv::identityArguments() {
    return argumentsText("%g,%d", double(m_strength), getIgnoreZero()->asInt());
}

int ZuiIDiv::eval(ZuiPlug* p) {
    ZuiIPlug* out = m_cacheOut;
    if (p == out->active() && getEffect()->asInt() == 2) {
        const int a1 = getIn1()->getActive(), a2 = getIn2()->getActive();
        // Colour needs a divisor with colour, and the planes are then united: green alone divided
        // by rgb gives rgb. Alpha and depth follow the divisor, so rgba divided by rgb gives rgb.
        const int colour =
            (a1 & ZuiIBuf::RGB) && (a2 & ZuiIBuf::RGB) ? (a1 | a2) & ZuiIBuf::RGB : 0;
        p->set(colour | (a2 & (ZuiIBuf::Alpha | ZuiIBuf::Depth)));
    }
    return ZuiDiadicOp::eval(p);
}

// A divisor without alpha divides no alpha: the output carries none, and its alpha stays the
// Foreground's rather than what a zero divided by a zero gives (full, with ignoreZero off),
// which would hand an image of colours an alpha of its own.
void ZuiIDiv::computeBackground() {
    // The base fills m_bg first; only its alpha is replaced below.
    ZuiDiadic::computeBackground();
    if (getEffect()->asInt() != 2) return;
    const ZuiBPixel divisor = getIn2()->getBPixel();
    if (!(getIn2()->getActive() & ZuiIBuf::Alpha) && divisor.a == 0)
        m_bg.a = getIn1()->getBPixel().a;
}

// ---------------------------------------------------------------------------------------
// Script functions

ZUI_CREATOR(IMult, ZuiIMult, ZUI_MONADIC_PLUGS, ZUI_DIADIC_PLUGS, ZUI_IMULTDIV_PLUGS)

ZUI_CREATOR(IDiv, ZuiIDiv, ZUI_MONADIC_PLUGS, ZUI_DIADIC_PLUGS, ZUI_IMULTDIV_PLUGS)
