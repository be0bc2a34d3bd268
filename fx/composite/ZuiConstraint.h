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
// A two-input per-pixel operator (ZuiDiadicOp.h): the box and the field are the pixels its
// kernel runs on (kernelArea), the threshold and the channels its kernel.
#pragma once

#include "ZuiDiadicOp.h"
#include "ZuiMath.h"

#include <cmath>
#include <cstdlib>
#include <string>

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

// A tolerance at a channel depth: a level at 8 and 16 bits, the value itself in float.
template <class T> struct ZuiConstraintLevel {
    typedef int Diff;
    static Diff tolerance(float t) { return sizeof(T) == 1 ? ZuiF2Bn(t) : ZuiF2Sn(t); }
    static Diff difference(T a, T b) { return std::abs(int(a) - int(b)); }
};
template <> struct ZuiConstraintLevel<float> {
    typedef double Diff;
    static Diff tolerance(float t) { return t; }
    static Diff difference(float a, float b) { return std::fabs(double(a) - double(b)); }
};

class ZuiConstraint : public ZuiDiadicOp<ZuiConstraint> {
public:
    ZUI_PLUG_TABLE(ZUI_CONSTRAINT_PLUGS)
    ZuiConstraint();
    ~ZuiConstraint() override;
    int eval(ZuiPlug* p) override;
    ZUI_NODE_CLASS();

    // The box and the field: the pixels of the strip's part whose place passes them.
    ZuiComposeArea kernelArea(const ZuiIBuf& dst, int width, int mask) const;
    // The threshold and the channels: which channels of a pixel take the second input's value.
    template <class T> auto kernel(int mask) const;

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

protected:
    // Takes the snapshot and decides the effect; sets the SetDOD's "_apply".
    void prepare() override;
    // The box as used and the settings of the constraints switched on, not the arguments as
    // given.
    std::string identityArguments() override;
    // The first input's: the constraints hold at places, and the background pixel has none.
    void computeBackground() override;

private:

    ZuiSelect* m_selectA;
    ZuiSelect* m_selectB;
    ZuiSetDOD* m_setDod;
    Snapshot m_snap;
    int m_roiX1 = 0; // the first column of the strips being served
    ZuiIRect m_dodRect;
};

template <class T> auto ZuiConstraint::kernel(int mask) const {
    typedef ZuiConstraintLevel<T> L;
    const Snapshot& s = m_snap;
    struct Taken {
        typename L::Diff tol[4];
        int m;
        bool threshold, atMost, each;
        void operator()(T* d, const T* v) const {
            const int colour = m & ZuiIBuf::RGB;
            int bits = m;
            if (threshold) {
                auto passes = [&](int c) {
                    const typename L::Diff diff = L::difference(d[c], v[c]);
                    return atMost ? diff <= tol[c] : diff >= tol[c]; // false for a NaN
                };
                bits = 0;
                if ((m & ZuiIBuf::Alpha) && passes(0)) bits |= ZuiIBuf::Alpha;
                if (each) {
                    for (int c = 1; c < 4; c++)
                        if ((colour & (1 << c)) && passes(c)) bits |= 1 << c;
                } else {
                    for (int c = 1; c < 4; c++)
                        if ((colour & (1 << c)) && passes(c)) {
                            bits |= colour;
                            break;
                        }
                }
            }
            for (int c = 0; c < 4; c++)
                if (bits & (1 << c)) d[c] = v[c];
        }
    } k{};
    for (int c = 0; c < 4; c++) k.tol[c] = L::tolerance(s.tol[c]);
    k.m = (s.type & 4) ? mask & 15 & s.channels : mask & 15;
    k.threshold = (s.type & 2) != 0;
    k.atMost = s.thresholdType == 0;
    k.each = s.tReplace != 0;
    return k;
}

// Script function: a Constraint under the current root of `foreground` and `background`, its
// clip mode and fourteen settings set from the texts in order; answers its output.
ZUI_CREATOR_DECL(Constraint, ZUI_MONADIC_PLUGS, ZUI_DIADIC_PLUGS, ZUI_CONSTRAINT_PLUGS);
