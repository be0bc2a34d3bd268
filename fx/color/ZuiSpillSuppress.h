// Spill suppression: pulls down the channel of a backing screen's colour (the spill channel:
// blue on a blue screen, green on a green one) towards values made of the two others, and
// can give the luminance it takes back to those two (red and the partner channel: green on a
// blue screen, blue on a green one), with the luminance weights red 0.3, green 0.59, blue
// 0.11.
//
// Two methods share the node: SpillSuppress limits the spill channel to the smaller of the
// gain-weighted red and partner; SuppressII, a derived class that no script function makes,
// replaces a spill channel above its partner by the partner plus a gain-weighted share of
// the partner's difference from red. The second gain weighs the partner: SpillSuppress names
// it gGain on a blue screen and bGain on a green one, each time its identity is computed.
//
// The work is done in place in the consumer's strip, on all three colour channels, split over
// the worker pool; channels the input lacks are completed first (a grey image made colour).
// The background pixel goes through the same rule in float, unquantised. Both, and BSRemove,
// are point operators (ZuiPoint.h) on the spill base ZuiSpillOp below.
#pragma once

#include "ZuiPoint.h"

#include <algorithm>

// "screenColor": 0 a blue screen, any other value a green one. "_type": the method.
#define ZUI_SPILL_SUPPRESS_PLUGS(P)                                                                \
    P(RGain, "rGain", Float, "1", Id)                                                              \
    P(GGain, "gGain", Float, "1", Id)                                                              \
    P(LumGain, "lumGain", Float, "0", Id)                                                          \
    P(ScreenColor, "screenColor", Int, "0", Id)                                                    \
    P(Type, "_type", Int, "0", Hidden | Id)

// What the pixel work of a spill rule reads, copied out of the plugs before it starts.
struct ZuiSpillRule {
    int method;           // 0 limits the spill channel, 1 replaces it
    int spill, partner;   // channel indices (1 blue, 2 green)
    float rGain, pGain;   // the weights of red and of the partner
    bool compensate;      // give the luminance taken back to red and the partner
    float cRed, cPartner; // the shares of the luminance taken that each gets back

    // The rule on one pixel of channel type T, in place. Integer channels are worked on as
    // levels held in floats; every value written is rounded and clamped to the depth, and the
    // limit of method 0 is rounded before it is compared, so that the luminance taken is a
    // whole number of levels.
    template <class T> void operator()(T* px) const;
    // The channels the rule changes: the spill channel, with red and the partner when it
    // compensates.
    int changes() const;
};

template <class T> void ZuiSpillRule::operator()(T* px) const {
    const float red = float(px[3]), partnerValue = float(px[partner]), spillValue = float(px[spill]);
    T now;
    if (method == 0) {
        now = ZuiChannel<T>::fromScaled(std::min(rGain * red, pGain * partnerValue));
        if (!(spillValue > float(now))) return;
    } else {
        if (!(spillValue > partnerValue)) return;
        now = ZuiChannel<T>::fromScaled(partnerValue > red
                                            ? partnerValue + rGain * (partnerValue - red)
                                            : partnerValue + pGain * (red - partnerValue));
    }
    px[spill] = now;
    if (compensate) {
        const float d = spillValue - float(now);
        if (d != 0.0f) {
            px[3] = ZuiChannel<T>::fromScaled(red + cRed * d);
            px[partner] = ZuiChannel<T>::fromScaled(partnerValue + cPartner * d);
        }
    }
}

// The spill base: a kernel that reads the three colour channels, which the output always
// has when the input has one, and changes those of its rule (m_rule, which the leaf's
// prepare() sets); the background pixel goes through the rule in float. There is no setting
// that changes nothing.
template <class Leaf> class ZuiSpillOp : public ZuiPointOp<Leaf> {
public:
    static constexpr int computes = ZuiPoint::ComputesActive;
    static constexpr typename ZuiPointOp<Leaf>::BgRule bgRule = ZuiPointOp<Leaf>::InFloat;
    template <class T> bool isIdentity() const { return false; }
    template <class T> ZuiSpillRule kernel() const { return m_rule; }

protected:
    int readChannels() const override { return ZuiIBuf::RGB; }
    int askOfInput(int want) override { return (want | ZuiIBuf::RGB) & this->m_in->getActive(); }
    int activeChannels(int have) override { return have & ZuiIBuf::RGB ? have | ZuiIBuf::RGB : have; }

    ZuiSpillRule m_rule{};
};

class ZuiSpillSuppress : public ZuiSpillOp<ZuiSpillSuppress> {
public:
    ZUI_PLUG_TABLE(ZUI_SPILL_SUPPRESS_PLUGS)
    ZuiSpillSuppress();
    ~ZuiSpillSuppress() override;
    ZUI_NODE_CLASS();

protected:
    // The rule of the plugs as they stand.
    void prepare() override;
    // Also names the second gain after the partner channel.
    ZuiName changedIdentity() override;
    // Those of the rule, on an input with colour.
    int changedChannels() const override { return m_colour ? m_rule.changes() : 0; }

private:
    bool m_colour = false;
};

class ZuiSpillSuppressII : public ZuiSpillSuppress {
public:
    ZuiSpillSuppressII();
    ~ZuiSpillSuppressII() override;
    ZUI_NODE_CLASS();
};

ZUI_CREATOR_DECL(SpillSuppress, ZUI_MONADIC_PLUGS, ZUI_SPILL_SUPPRESS_PLUGS);
