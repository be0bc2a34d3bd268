// Constraint: the first input, with the second let through only where a set of constraints
// holds. The bits of `type` switch them on, and they combine:
//  - 1, a box (left, right, bottom, top in parameter pixels, right and top exclusive, rows
//    counted up from the bottom row 0);
//  - 2, a threshold: the channels whose values in the two inputs differ by at most their
//    tolerance (thresholdType 0) or by at least it (any other value), with r, g and b passing
//    together (tReplace 0) or each alone;
//  - 4, the channels named by `channels`;
//  - 8, the rows of one video field: `field` 0 is the field that holds the top row.
// Where every constraint switched on holds, a channel takes the second input's value;
// elsewhere the output is the first input; with no constraint, the first input itself. The
// first input is the Foreground and the second the Background, the other way round with
// `invert`. Two inner switches (Select) choose the inputs by `invert`, and an inner SetDOD
// gives the second input the box as its domain when the box applies.
//
// It writes its own `composite` on ZuiDiadic rather than a kernel on ZuiDiadicOp: which
// pixels take the second input follows each pixel's place in the image (the box's columns and
// rows, the field's rows), which a kernel of one pixel's values never sees.
#pragma once

#include "ZuiDiadic.h"

class ZuiSelect;
class ZuiSetDOD;

#define ZUI_CONSTRAINT_PLUGS(P)                                                                    \
    P(Type, "type", Int, "0", Id)                                                                  \
    P(Left, "left", Int, nullptr, Id)                                                              \
    P(Right, "right", Int, nullptr, Id)                                                            \
    P(Bottom, "bottom", Int, nullptr, Id)                                                          \
    P(Top, "top", Int, nullptr, Id)                                                                \
    P(RTol, "rTol", Float, nullptr, Id)                                                            \
    P(GTol, "gTol", Float, nullptr, Id)                                                            \
    P(BTol, "bTol", Float, nullptr, Id)                                                            \
    P(ATol, "aTol", Float, nullptr, Id)                                                            \
    P(ThresholdType, "thresholdType", Int, nullptr, Id)                                            \
    P(TReplace, "tReplace", Int, nullptr, Id)                                                      \
    P(Channels, "channels", String, nullptr, Id)                                                   \
    P(Field, "field", Int, nullptr, Id)                                                            \
    P(Invert, "invert", Int, "0", Id)

class ZuiConstraint : public ZuiDiadic {
public:
    ZUI_PLUG_TABLE(ZUI_CONSTRAINT_PLUGS)
    ZuiConstraint();
    ~ZuiConstraint() override;
    int eval(ZuiPlug* p) override;
    void composite(ZuiIBuf& dst, const ZuiIBuf& src, int width, int bytes, int mask,
                   int bgPixel) override;
    ZUI_NODE_CLASS();

    // The inner nodes: the switch giving the first input, the one giving the second, and the
    // domain setter after the second.
    ZuiSelect* getFirstSelect() const { return m_selectA; }
    ZuiSelect* getSecondSelect() const { return m_selectB; }
    ZuiSetDOD* getSetDOD() const { return m_setDod; }

    // The settings as the kernel and the domain rule read them, taken with the identity.
    struct Snapshot {
        int type = 0;
        int left = 0, right = 0, bottom = 0, top = 0; // the box in working pixels
        float tol[4] = {0, 0, 0, 0};                  // alpha, blue, green, red
        int thresholdType = 0, tReplace = 0;
        int channels = 0; // r, g, b, a of the channel text
        int field = 0;    // 0 the field of the odd rows (bottom row 0), 1 the even rows
        int invert = 0;
        int effect = 0; // 0 the first input, 1 the second, 2 the kernel
        bool boxEmpty() const { return left >= right || bottom >= top; }
    };
    const Snapshot& getSnapshot() const { return m_snap; }

private:
    // Takes the snapshot and decides the effect; sets the SetDOD's "_apply".
    void takeSnapshot();

    ZuiSelect* m_selectA;
    ZuiSelect* m_selectB;
    ZuiSetDOD* m_setDod;
    Snapshot m_snap;
    int m_roiX1 = 0; // the first column of the strips being served
    ZuiIRect m_dodRect;
};

// Script function: a Constraint under the current root of `foreground` and `background`, its
// clip mode and fourteen settings set from the texts in order; answers its output.
ZUI_CREATOR_DECL(Constraint, ZUI_MONADIC_PLUGS, ZUI_DIADIC_PLUGS, ZUI_CONSTRAINT_PLUGS);
