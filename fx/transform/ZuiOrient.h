// Orient: turns an image by quarter turns and mirrors it left-right (flop) and top-bottom
// (flip). The image readers build one to present files stored in another orientation.
//
// Stand-in until the operator itself is built: it has the operator's class name, plugs and
// orientation code, but its image is its input, unchanged. Readers set its plugs so that
// they are right once the real operator takes its place.
#pragma once

#include "ZuiFx.h"

class ZuiOrient : public ZuiMonadic {
public:
    ZuiOrient();
    ~ZuiOrient() override;
    int eval(ZuiPlug* p) override;
    ZUI_NODE_CLASS();

    ZuiPlug* getNTurn() const { return m_nTurn; }
    ZuiPlug* getFlop() const { return m_flop; }
    ZuiPlug* getFlip() const { return m_flip; }
    // The orientation code: 1 a quarter turn, 2 a flop, 4 a flip; a half turn is both
    // mirrors, three quarter turns one turn and both mirrors.
    int getOrientation() { return m_orientation->asInt(); }
    static int orientationCode(int nTurn, int flop, int flip);

private:
    ZuiPlug* m_nTurn;
    ZuiPlug* m_flop;
    ZuiPlug* m_flip;
    ZuiPlug* m_orientation;
};

extern "C" {
ZuiIPlug* Orient(ZuiPlug* In, const char* nTurn, const char* flop, const char* flip);
}
