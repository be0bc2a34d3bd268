// The depth keyer: the alpha of an image made from its depth through the soft ramp of the
// luminance keyer (ZuiSoftRamp.h), with the same settings in the depth's units; the blends
// still end at depth 0 and depth 1. An image without depth passes through unchanged.
//
// The keyer hands its input a request of its own, so that a request without a depth plane
// gets a temporary one for the depth the key reads; the caller's request is left as it was.
// It keys on the calling thread.
#pragma once

#include "ZuiFx.h"
#include "ZuiLumaKey.h"
#include "ZuiSoftRamp.h"

#include <vector>

class ZuiDepthKey : public ZuiMonadic {
public:
    ZUI_PLUG_TABLE(ZUI_LUMA_KEY_PLUGS)
    ZuiDepthKey();
    ~ZuiDepthKey() override;
    int eval(ZuiPlug* p) override;
    ZUI_NODE_CLASS();

    const ZuiSoftRamp& ramp() const { return m_ramp; }

    // Pulls `in` into the request `req` of `width` columns with a depth plane: the request's
    // own, or `plane`, lent for the pull. `desc` is the descriptor handed to the input, which
    // must outlive the pull. Answers the input's answer.
    static ZuiIBuf* pullWithDepth(ZuiIPlug* in, const ZuiIBuf& req, int width, ZuiIBuf& desc,
                                  std::vector<float>& plane);

private:
    ZuiIBuf* serve();

    ZuiSoftRamp m_ramp;
    int m_matteMult = 0;
    ZuiBPixel m_bg;
    ZuiIBuf m_desc;
    std::vector<float> m_plane;
};

ZUI_CREATOR_DECL(DepthKey, ZUI_MONADIC_PLUGS, ZUI_LUMA_KEY_PLUGS);
