// Orient: turns an image by quarter turns and mirrors it left-right (flop) and top-bottom
// (flip), moving whole pixels without resampling. A turned image needs random access to its
// input, which the tile cache (ZuiTCache.h) gives: each output row is an input column read
// out of 64 x 64 cells. A flip reads the mirrored rows through the cache and reverses them;
// a flop alone lets the input fill the strip and reverses each row. The TIFF and Cineon
// readers build one to present files stored in another orientation.
//
// The orientation code has three bits, 1 a quarter turn, 2 a flop, 4 a flip: a half turn is
// both mirrors, three quarter turns a turn and both mirrors. An input pixel (x, y) goes to
// (H - 1 - y, x) when turned, then is flipped in the output's height, then flopped in its
// width.
#pragma once

#include "ZuiClassName.h"
#include "ZuiMatrix.h"
#include "ZuiTCache.h"

// Quarter turns, the mirrors, and the orientation code they make (_orientation).
#define ZUI_ORIENT_PLUGS(P)                                                                        \
    P(NTurn, "nTurn", Int, "0", 0)                                                                 \
    P(Flop, "flop", Int, "0", 0)                                                                   \
    P(Flip, "flip", Int, "0", 0)                                                                   \
    P(OrientationCode, "_orientation", Int, nullptr, Output | Hidden)

class ZuiOrient : public ZuiTCache {
public:
    ZUI_PLUG_TABLE(ZUI_ORIENT_PLUGS)
    ZuiOrient();
    ~ZuiOrient() override;
    int eval(ZuiPlug* p) override;
    ZUI_NODE_CLASS();

    // The orientation code: 1 a quarter turn, 2 a flop, 4 a flip; a half turn is both
    // mirrors, three quarter turns one turn and both mirrors.
    int getOrientation() { return getOrientationCode()->asInt(); }
    static int orientationCode(int nTurn, int flop, int flip);

private:
    ZuiIBuf* serve();
    template <class T, bool C, bool Z> int turnRows(const ZuiIBuf& buf, int code);

    ZuiPlug* m_transform;
    ZuiIRect m_outDod, m_inRoi;
    ZuiM4f m_matrix = ZuiM4f::identity;
};

ZUI_CREATOR_DECL(Orient, ZUI_MONADIC_PLUGS, ZUI_TCACHE_PLUGS, ZUI_ORIENT_PLUGS);
