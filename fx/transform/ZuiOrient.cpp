// Orient (stand-in): the plugs, the orientation code and the script function; the image
// passes through unchanged until the turning and mirroring are built.
#include "ZuiOrient.h"

#include "ZuiClassName.h"

ZUI_DEFINE_NODE_CLASS(ZuiOrient, "Orient", ZuiMonadic);

ZuiOrient::ZuiOrient() {
    m_nTurn = addPlug(ZuiName("nTurn"), ZuiPlug::IntType, ZuiPlug::Input);
    m_nTurn->set(0);
    m_flop = addPlug(ZuiName("flop"), ZuiPlug::IntType, ZuiPlug::Input);
    m_flop->set(0);
    m_flip = addPlug(ZuiName("flip"), ZuiPlug::IntType, ZuiPlug::Input);
    m_flip->set(0);
    m_orientation = addPlug(ZuiName("_orientation"), ZuiPlug::IntType, ZuiPlug::Output, 1);
    m_orientation->addDependencies({m_nTurn, m_flop, m_flip});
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
    if (p == m_orientation)
        p->set(orientationCode(m_nTurn->asInt(), m_flop->asInt(), m_flip->asInt()));
    return ZuiMonadic::eval(p);
}

extern "C" ZuiIPlug* Orient(ZuiPlug* In, const char* nTurn, const char* flop, const char* flip) {
    ZuiOrient* n = new ZuiOrient;
    n->setParent(ZuiNode::getRoot());
    if (nTurn) n->getNTurn()->set(nTurn);
    if (flop) n->getFlop()->set(flop);
    if (flip) n->getFlip()->set(flip);
    if (In) n->getIn()->connect(In);
    return n->getOut();
}
