// The depth keyer: the alpha of an image made from its depth through the soft ramp of the
// luminance keyer (ZuiSoftRamp.h), with the same settings in the depth's units; the blends
// still end at depth 0 and depth 1. An image without depth passes through unchanged.
//
// The keyer hands its input a request of its own, so that a request without a depth plane
// gets a temporary one for the depth the key reads; the caller's request is left as it was.
// It keys on the calling thread.
#pragma once

#include "ZuiDepthPull.h"
#include "ZuiFx.h"
#include "ZuiLumaKey.h"
#include "ZuiSoftRamp.h"

#include <vector>

// The base of the keyers that read depth, DepthKey and DepthSlice: the wiring, the channels
// (alpha added where the input has depth, dropped where it has not), the background pixel
// each keys, and the request each serves, pulled with a depth plane (ZuiDepthPull.h).
class ZuiDepthMatte : public ZuiMonadic {
public:
    int eval(ZuiPlug* p) override;

protected:
    ZuiDepthMatte();
    // The identity, which also reads the settings the other hooks use.
    virtual ZuiName identity() = 0;
    // The channels asked of the input for `want` asked of the output.
    virtual int askOfInput(int want, int have) = 0;
    // The background pixel from the input's, at the output's depth `bytes`.
    virtual void background(ZuiBPixel& bg, int bytes) = 0;
    virtual ZuiIBuf* serve() = 0;

    ZuiBPixel m_bg;
    ZuiIBuf m_desc;
    std::vector<float> m_plane; // the lent plane, for one pull
};

class ZuiDepthKey : public ZuiDepthMatte {
public:
    ZUI_PLUG_TABLE(ZUI_LUMA_KEY_PLUGS)
    ZuiDepthKey();
    ~ZuiDepthKey() override;
    ZUI_NODE_CLASS();

    const ZuiSoftRamp& ramp() const { return m_ramp; }

protected:
    ZuiName identity() override;
    int askOfInput(int want, int have) override;
    void background(ZuiBPixel& bg, int bytes) override;
    ZuiIBuf* serve() override;

private:
    ZuiSoftRamp m_ramp;
    int m_matteMult = 0;
};

ZUI_CREATOR_DECL(DepthKey, ZUI_MONADIC_PLUGS, ZUI_LUMA_KEY_PLUGS);
