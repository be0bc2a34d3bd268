// SetDOD: replaces the domain of definition of its input (the box outside which the image is
// background) with a box given in pixels, leaving the pixels alone. Downstream operators
// limit their work to the domain, so the node enlarges or shrinks the area that counts as
// image. Its edges default to expressions on the input's own box, so an untouched node
// changes nothing. Other operators build one inside themselves (the compositing constraint,
// the tracker) and set its edges.
//
// The pixels pass through an inner full-frame crop (ZuiNCrop) onto the private output
// "_cOut", which feeds "Out"; the node computes only "_cOut"'s domain and identity.
#pragma once

#include "ZuiFx.h"
#include "ZuiIRect.h"

class ZuiNCrop;

// The new box's edges at pixel unit 1 (right and top exclusive), whether the box applies
// (0 keeps the input's), and the relabelled image.
#define ZUI_SETDOD_PLUGS(P)                                                                        \
    P(Left, "left", Int, "dod[0]", 0)                                                              \
    P(Right, "right", Int, "dod[2]", 0)                                                            \
    P(Bottom, "bottom", Int, "dod[1]", 0)                                                          \
    P(Top, "top", Int, "dod[3]", 0)                                                                \
    P(Apply, "_apply", Int, "1", Hidden)                                                           \
    P(COut, "_cOut", Image, nullptr, Output | Hidden)

class ZuiSetDOD : public ZuiMonadic {
public:
    ZUI_PLUG_TABLE(ZUI_SETDOD_PLUGS)
    // "SetDOD", registered under "ZuiMonadic".
    ZUI_NODE_CLASS();

    ZuiSetDOD();
    ~ZuiSetDOD() override;
    int eval(ZuiPlug* p) override;

    ZuiNCrop* getCrop() const { return m_crop; }

private:
    void computeBox();

    ZuiNCrop* m_crop;
    ZuiIRect m_inDod; // the input's domain, as last read
    ZuiIRect m_box;   // the domain handed on
};

// Script function: a SetDOD under the current root reading `image`, its edges set from the
// texts (a null text, a saved 0, sets 0); answers its output.
ZUI_CREATOR_DECL(SetDOD, ZUI_MONADIC_PLUGS, ZUI_SETDOD_PLUGS);
