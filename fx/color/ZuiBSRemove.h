// Blue-screen spill removal in its simplest form: the blue of every pixel is held to at most
// the smaller of the gain-weighted red and the gain-weighted green (at 8 and 16 bits that
// limit rounded to a level first). Red, green, alpha and depth are untouched, blue never
// rises; the background pixel goes through the same rule in float. The identity always names
// the gains. The work runs in place in the consumer's strip, over the worker pool, with red or
// green that the input lacks completed first. SpillSuppress is the fuller operator, and the
// spill base (ZuiSpillOp, ZuiSpillSuppress.h) serves both.
#pragma once

#include "ZuiSpillSuppress.h"

#define ZUI_BS_REMOVE_PLUGS(P)                                                                     \
    P(RGain, "rGain", Float, "1", Id)                                                              \
    P(GGain, "gGain", Float, "1", Id)

class ZuiBSRemove : public ZuiSpillOp<ZuiBSRemove> {
public:
    ZUI_PLUG_TABLE(ZUI_BS_REMOVE_PLUGS)
    ZuiBSRemove();
    ~ZuiBSRemove() override;
    ZUI_NODE_CLASS();

protected:
    // The limiting rule on a blue screen, without compensation.
    void prepare() override;
    // Blue, which it makes of red and green even where the input has no colour.
    int changedChannels() const override { return ZuiIBuf::Blue; }
};

ZUI_CREATOR_DECL(BSRemove, ZUI_MONADIC_PLUGS, ZUI_BS_REMOVE_PLUGS);
