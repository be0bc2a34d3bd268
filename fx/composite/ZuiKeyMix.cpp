// KeyMix: the key channel, the mix factor outside the key's domain, the effect and domain it
// decides, the identity, the strips wholly outside the key passed through, the mixing kernel
// and the script function.
#include "ZuiKeyMix.h"

#include "ZuiClassName.h"

// The settings and the key's background pixel give `_bgKey`, the mix factor beyond the key's
// domain, and from it follows the effect: 0 keeps the Foreground, 1 shows the Background, 2 mixes.
// Effect 2 alone makes eval ask for the key channel and work out a domain of its own. When pixels
// are due, eval calls prepare for the kernel's settings and picks a mode for the strip, before the
// base does the work.
ZUI_DEFINE_NODE_CLASS(ZuiKeyMix, "KeyMix", ZuiTriadic);

namespace {

float keyChannelOf(const ZuiBPixel& p, char letter) {
    return letter == 'R' ? p.r : letter == 'G' ? p.g : letter == 'B' ? p.b : p.a;
}

bool samePixel(const ZuiBPixel& a, const ZuiBPixel& b) {
    return a.a == b.a && a.b == b.b && a.g == b.g && a.r == b.r && a.z == b.z;
}

} // namespace

int ZuiKeyMix::keyIndex(char letter) {
    // The same order as the channel bits, so 1 << keyIndex('G') is 4, the mask of green.
    return letter == 'R' ? 3 : letter == 'G' ? 2 : letter == 'B' ? 1 : 0;
}

char ZuiKeyMix::keyLetter(const char* channel) {
    // A null or empty text falls to the default, alpha.
    switch (channel ? channel[0] : 0) {
    case 'R':
    case 'r':
        return 'R';
    case 'G':
    case 'g':
        return 'G';
    case 'B':
    case 'b':
        return 'B';
    default:
        return 'A';
    }
}

ZuiKeyMix::ZuiKeyMix() {
    getIn3()->setName(ZuiName("Key"));
    addPlugs();
    ZuiIPlug* key = getIn3();
    ZuiIPlug* out = m_cacheOut;
    getBgKey()->addDependencies(
        {key->bPixel(), getChannel(), getPercent(), getInvert(), getEnableKey()});
    getEffect()->addDependencies(
        {getChannel(), getPercent(), getInvert(), getEnableKey(), getBgKey(), key->active()});
    getIn3Conformed()->mask()->addDependencies({out->mask(), getEffect()});
    getIn3CreateChannels()->addDependency(getChannel());
    out->dod()->addDependencies({getBgKey(), getIn3Conformed()->dod(), getIn1()->bPixel(),
                                 getIn2()->bPixel()});
}

ZuiKeyMix::~ZuiKeyMix() {}

void ZuiKeyMix::prepare() {
    m_letter = keyLetter(getChannel()->asString().text());
    m_percent = getPercent()->asFloat();
    m_invert = getInvert()->asInt() != 0;
}

int ZuiKeyMix::eval(ZuiPlug* p) {
    ZuiIPlug* out = m_cacheOut;
    ZuiIPlug* key = getIn3();
    const char letter = keyLetter(getChannel()->asString().text());
    if (p == getBgKey()) {
        const float v = keyChannelOf(key->getBPixel(), letter);
        // A key background of 0.25, inverted at 80 percent, gives 0.75 x 80 x 0.01 = 0.6.
        p->set((getInvert()->asInt() ? 1 - v : v) * getPercent()->asFloat() * 0.01f);
    } else if (p == getEffect()) {
        const int active = key->getActive();
        // One colour plane is enough for R, G or B to count as present.
        const bool has = letter == 'A' ? (active & ZuiIBuf::Alpha) : (active & ZuiIBuf::RGB);
        const float v = has ? getPercent()->asFloat() : getBgKey()->asFloat();
        // With the key channel present only a percent of 0 avoids the mix, as the key may vary
        // from pixel to pixel. Without it the factor is the same everywhere: a background alpha of
        // 0.5 at 100 percent still blends, at 200 percent it reaches 1 and the Background is
        // shown.
        p->set(getEnableKey()->asInt() == 0 ? 1 : v == 0 ? 0 : has ? 2 : v == 1 ? 1 : 2);
    } else if (p == getIn3Conformed()->mask()) {
        // The key channel alone, whatever else the channel text names.
        p->set(getEffect()->asInt() == 2 && out->getMask() != 0 ? 1 << keyIndex(letter) : 0);
    } else if (p == getIn3CreateChannels()) {
        const char created[2] = {char(letter - 'A' + 'a'), 0};
        p->set(ZuiName(created));
    } else if (p == out->dod() && getEffect()->asInt() == 2) {
        const float k = getBgKey()->asFloat();
        const ZuiIRect d1 = getIn1()->getDod(), d2 = getIn2()->getDod(),
                       d3 = getIn3Conformed()->getDod();
        // With k 0 the Background can appear only inside the key's domain: a Foreground over
        // columns 0 to 50, a Background over 80 to 200 and a key over 0 to 100 give 0 to 100. k 1
        // swaps the roles, and a factor in between needs both domains whole.
        ZuiIRect d = k == 0 ? d1.unite(d3.intersect(d2))
                     : k == 1 ? d2.unite(d3.intersect(d1))
                              : d1.unite(d2);
        // Where both images are at their background pixels the key still blends two different
        // values, so its own domain has to be covered.
        if (!samePixel(getIn1()->getBPixel(), getIn2()->getBPixel())) d = d.unite(d3);
        m_keyDod = d;
        // The plug is given the address, so the rectangle lives in a member and not on the stack.
        p->set(static_cast<void*>(&m_keyDod));
    } else if (p == out->cacheId() && m_in->getCacheId() == getBackground()->getCacheId() &&
               key->getBytes() <= m_in->getBytes()) {
        // An image mixed with itself is that image, whatever the key; unless the key is deeper
        // than the image, which makes the output deeper too: a new image then, of its own
        // identity.
        p->set(m_in->getCacheId());
        // Goes straight to ZuiTriadic, past the ZuiTriadicOp::eval that ends the other branches.
        return ZuiTriadic::eval(p);
    } else if (p == out->oBuf() && !p->isValid()) {
        prepare();
        const ZuiIBuf* request = static_cast<const ZuiIBuf*>(out->iBuf()->asPtr());
        int mode = 2;
        const float k = getBgKey()->asFloat();
        if (request && (k == 0 || k == 1)) {
            const ZuiIRect roi = out->getRoi();
            const ZuiIRect strip(roi.x1, request->firstRow, roi.x2,
                                 request->firstRow + request->rowCount);
            // A strip starting at row 64 with 32 rows spans 64 to 96; if it misses the key's
            // domain, the factor is k throughout and one input serves as it is. A k strictly
            // between 0 and 1 still blends there, so it keeps mode 2.
            if (strip.intersect(getIn3Conformed()->getDod()).isEmpty()) mode = k == 0 ? 0 : 1;
        }
        getInABMode()->set(mode);
    }
    return ZuiTriadicOp::eval(p);
}

std::string ZuiKeyMix::identityArguments() {
    // The letter is the normalised one, so "r" and "Red" share an identity.
    return argumentsText("\"%c\",%.10g,%d", m_letter, double(m_percent), getInvert()->asInt());
}

// ---------------------------------------------------------------------------------------
// Script function

ZUI_CREATOR(KeyMix, ZuiKeyMix, ZUI_MONADIC_PLUGS, ZUI_DIADIC_PLUGS, ZUI_TRIADIC_IMAGE_PLUGS,
            ZUI_TRIADIC_PLUGS, ZUI_KEYMIX_PLUGS)
