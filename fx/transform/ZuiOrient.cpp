// Orient (stand-in): the plugs, the orientation code and the script function; the image
// passes through unchanged until the turning and mirroring are built.
#include "ZuiOrient.h"

#include "ZuiClassName.h"

ZUI_DEFINE_NODE_CLASS(ZuiOrient, "Orient", ZuiMonadic);

ZuiOrient::ZuiOrient() {
    addPlugs();
    getOrientationCode()->addDependencies({getNTurn(), getFlop(), getFlip()});
    m_out->connect(m_in);
}

ZuiOrient::~ZuiOrient() {}

int ZuiOrient::orientationCode(int nTurn, int flop, int flip) {
    int t = nTurn % 4;
    if (t < 0) t += 4;
    bool f = flop != 0, v = flip != 0;
    if (t >= 2) {
        t -= 2;
        f = !f;
        v = !v;
    }
    return (t ? 1 : 0) | (f ? 2 : 0) | (v ? 4 : 0);
}

int ZuiOrient::eval(ZuiPlug* p) {
    if (p == getOrientationCode())
        p->set(orientationCode(getNTurn()->asInt(), getFlop()->asInt(), getFlip()->asInt()));
    return ZuiMonadic::eval(p);
}

extern "C" ZuiIPlug* Orient(ZuiPlug* In, const char* nTurn, const char* flop, const char* flip) {
    return ZuiFx::create<ZuiOrient>({In}, {nTurn, flop, flip});
}
