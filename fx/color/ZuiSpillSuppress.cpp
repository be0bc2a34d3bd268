// Spill suppression: its rule from the plugs, and its identity, which also names the second
// gain.
#include "ZuiSpillSuppress.h"

ZUI_DEFINE_NODE_CLASS(ZuiSpillSuppress, "SpillSuppress", ZuiMonadic);
ZUI_DEFINE_NODE_CLASS(ZuiSpillSuppressII, "SuppressII", ZuiSpillSuppress);

namespace {

// The luminance weights of red, green and blue.
const float spillRedWeight = 0.3f, spillGreenWeight = 0.59f, spillBlueWeight = 0.11f;

} // namespace

int ZuiSpillRule::changes() const {
    return (1 << spill) | (compensate ? ZuiIBuf::Red | (1 << partner) : 0);
}

ZuiSpillSuppress::ZuiSpillSuppress() {
    addPlugs();
}

ZuiSpillSuppress::~ZuiSpillSuppress() {}

ZuiSpillSuppressII::ZuiSpillSuppressII() {
    getType()->set(1);
}

ZuiSpillSuppressII::~ZuiSpillSuppressII() {}

void ZuiSpillSuppress::prepare() {
    ZuiSpillRule& s = m_rule;
    s.method = getType()->asInt() == 0 ? 0 : 1;
    const bool blue = getScreenColor()->asInt() == 0;
    s.spill = blue ? 1 : 2;
    s.partner = blue ? 2 : 1;
    s.rGain = getRGain()->asFloat();
    s.pGain = getGGain()->asFloat();
    s.compensate = getLumGain()->asFloat() != 0.0f;
    const float wr = spillRedWeight, wg = spillGreenWeight, wb = spillBlueWeight;
    if (blue) {
        s.cRed = wb / wr;
        s.cPartner = wb / wg;
    } else if (s.method == 0) {
        s.cRed = wr / wg;
        s.cPartner = wb / wg;
    } else {
        s.cRed = wg / wr;
        s.cPartner = wg / wb;
    }
    m_colour = m_in->getActive() & ZuiIBuf::RGB;
}

ZuiName ZuiSpillSuppress::changedIdentity() {
    const int screen = getScreenColor()->asInt(), type = getType()->asInt();
    // The arguments, then the hidden type, which SuppressII sets and no argument shows.
    const ZuiName id =
        makeIdentity("%s(%s,%.10g,%.10g,%.10g,%i,%i)", className().text(),
                     m_in->getCacheId().text(), double(getRGain()->asFloat()),
                     double(getGGain()->asFloat()), double(getLumGain()->asFloat()), screen, type);
    // The second gain weighs the partner channel, and says which.
    if (type == 0) getGGain()->setName(ZuiName(screen == 0 ? "gGain" : "bGain"));
    return id;
}

ZUI_CREATOR(SpillSuppress, ZuiSpillSuppress, ZUI_MONADIC_PLUGS, ZUI_SPILL_SUPPRESS_PLUGS)
