// Blue-screen spill removal in its simplest form: the blue of every pixel is held to at most
// the smaller of the gain-weighted red and the gain-weighted green (at 8 and 16 bits that
// limit rounded to a level first). Red, green, alpha and depth are untouched, blue never
// rises; the background pixel goes through the same rule in float. The identity always names
// the gains. The work runs on the evaluating thread, in place in the consumer's strip, with
// red or green that the input lacks completed first. SpillSuppress is the fuller operator.
#pragma once

#include "ZuiFx.h"

#define ZUI_BS_REMOVE_PLUGS(P)                                                                     \
    P(RGain, "rGain", Float, "1", Id)                                                              \
    P(GGain, "gGain", Float, "1", Id)

class ZuiBSRemove : public ZuiMonadic {
public:
    ZUI_PLUG_TABLE(ZUI_BS_REMOVE_PLUGS)
    ZuiBSRemove();
    ~ZuiBSRemove() override;
    int eval(ZuiPlug* p) override;
    ZUI_NODE_CLASS();

private:
    ZuiIBuf* serve();

    float m_rGain = 1.0f, m_gGain = 1.0f; // the gains of the last identity computation
    ZuiBPixel m_bg;
};

ZUI_CREATOR_DECL(BSRemove, ZUI_MONADIC_PLUGS, ZUI_BS_REMOVE_PLUGS);
