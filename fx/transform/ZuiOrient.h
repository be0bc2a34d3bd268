// Orient: turns an image by quarter turns and mirrors it left-right (flop) and top-bottom
// (flip). The image readers build one to present files stored in another orientation.
//
// Stand-in until the operator itself is built: it has the operator's class name, plugs and
// orientation code, but its image is its input, unchanged. Readers set its plugs so that
// they are right once the real operator takes its place.
#pragma once

#include "ZuiFx.h"

// Quarter turns, the mirrors, and the orientation code they make (_orientation).
#define ZUI_ORIENT_PLUGS(P)                                                                        \
    P(NTurn, "nTurn", Int, "0", 0)                                                                 \
    P(Flop, "flop", Int, "0", 0)                                                                   \
    P(Flip, "flip", Int, "0", 0)                                                                   \
    P(OrientationCode, "_orientation", Int, nullptr, Output | Hidden)

class ZuiOrient : public ZuiMonadic {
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
};

extern "C" {
ZuiIPlug* Orient(ZuiPlug* In, const char* nTurn, const char* flop, const char* flip);
}
