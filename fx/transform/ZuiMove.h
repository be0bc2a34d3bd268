// The matrix transform base: every transform operator (the 2-D and 3-D moves, pan, rotate,
// scale, shear, the explicit 4x4 matrix, the corner pin) is a ZuiMove that chooses which of
// the base's transform plugs the user sees and what they are called. The base turns the plugs
// into one 4x4 matrix for any moment (evalMatrix), folds the Move operators feeding it into
// one chain (ZuiShortcut), and renders the chain's matrix through one hidden inner node
// chosen by its kind: none for the identity, ZuiMovePan for a pure translation, ZuiMoveScale
// for a scale (and translation) without mirror, ZuiMoveMove2D for any other 2-D matrix and
// ZuiMoveCornerPin for one with a perspective term. The inner node is kept while the kind
// stays, so a new pan of a pan only moves the pan node's window.
//
// Matrices act on column vectors and their building steps multiply on the left: the order
// text is read from its last letter, so "trsx" shears, then scales, rotates and translates,
// each about the centre.
//
// Deriving a matrix transform.
//
// A transform operator (a pan, a rotation, a corner pin) derives from ZuiMove
// (fx/transform/ZuiMove.h) and adds no mathematics of its own. The base owns the 27
// transform plugs (xPan ... referenceFrame, all hidden), builds the matrix from them at any
// moment (evalMatrix), folds the moves feeding it and renders through one inner node chosen
// by the kind of matrix (none, pan, scale, 2-D warp, perspective, motion blur). A leaf:
//
// - chooses its public plugs with show(k) (k the row of ZUI_MOVE_PLUGS); the shown plugs
//   are its arguments, in the table's order, so a command's argument order follows the base's
//   rows;
// - renames plugs whose meaning it changes (plugAt(k)->setName(...), as CornerPin makes
//   x0 ... y3 of the first eight rows);
// - sets m_source when its matrix does not come from the parameters: Corners (the first
//   eight plugs are four points, ZuiMoveCornerPin::pinMatrix) or Explicit (plug 4r + c is
//   element (r, c));
// - has a script function on ZuiFx::create and a declaration in include/startup/transform.h
//   whose defaults are the table's.
//
// ZuiCornerPin (ZuiMove.cpp) is the example: a constructor of a few lines and no plug of its
// own. The tests' KitMove (fx/transform/tests/test_move.cpp) shows every plug.
#pragma once

#include "ZuiClassName.h"
#include "ZuiMatrix.h"
#include "ZuiShortcut.h"

class ZuiFx;

// The transform plugs, all hidden until a subclass shows the ones its command takes; then
// the matrix record's plug.
#define ZUI_MOVE_PLUGS(P)                                                                          \
    P(XPan, "xPan", Float, "0", Hidden)                                                            \
    P(YPan, "yPan", Float, "0", Hidden)                                                            \
    P(ZPan, "zPan", Float, "0", Hidden)                                                            \
    P(AngleX, "angleX", Float, "0", Hidden)                                                        \
    P(AngleY, "angleY", Float, "0", Hidden)                                                        \
    P(Angle, "angle", Float, "0", Hidden)                                                          \
    P(AspectRatio, "aspectRatio", Float, "1", Hidden)                                              \
    P(XScale, "xScale", Float, "1", Hidden)                                                        \
    P(YScale, "yScale", Float, "1", Hidden)                                                        \
    P(ZScale, "zScale", Float, "1", Hidden)                                                        \
    P(XShear, "xShear", Float, "0", Hidden)                                                        \
    P(YShear, "yShear", Float, "0", Hidden)                                                        \
    P(XCenter, "xCenter", Float, "width/2", Hidden)                                                \
    P(YCenter, "yCenter", Float, "height/2", Hidden)                                               \
    P(ZCenter, "zCenter", Float, "0", Hidden)                                                      \
    P(FieldOfView, "fieldOfView", Float, "0", Hidden)                                              \
    P(XFilter, "xFilter", String, "default", Hidden)                                               \
    P(YFilter, "yFilter", String, "default", Hidden)                                               \
    P(TransformationOrder, "transformationOrder", String, "trsx", Hidden)                          \
    P(InverseTransform, "inverseTransform", Int, "0", Hidden)                                      \
    P(Antialiasing, "antialiasing", Float, "1", Hidden)                                            \
    P(MotionBlur, "motionBlur", Float, "0", Hidden)                                                \
    P(ShutterTiming, "shutterTiming", Float, "1", Hidden)                                          \
    P(ShutterOffset, "shutterOffset", Float, "0", Hidden)                                          \
    P(ExtraFilter, "extraFilter", Int, "0", Hidden)                                                \
    P(UseReference, "useReference", Int, "0", Hidden)                                              \
    P(ReferenceFrame, "referenceFrame", Float, "time", Hidden)                                     \
    P(Matrix, "matrix", Pointer, nullptr, Hidden)

// Argument-list tails the commands share (ZuiPlugTable.h): the shutter, and the reference
// frame.
#define ZUI_MOVE_SHUTTER_ARGS(A) A(MotionBlur) A(ShutterTiming) A(ShutterOffset)
#define ZUI_MOVE_REFERENCE_ARGS(A) A(UseReference) A(ReferenceFrame)

class ZuiMove : public ZuiShortcut {
public:
    ZUI_PLUG_TABLE(ZUI_MOVE_PLUGS)
    // "ZuiMove", registered under "ZuiShortcut".
    ZUI_NODE_CLASS();

    // Where the matrix comes from: the transform plugs, four corner points (plugs 0 to 7),
    // or an explicit matrix (plug 4r + c holds row r, column c).
    enum Source { Parameters = 0, Corners = 1, Explicit = 2 };
    // The kinds of the current matrix.
    enum Kind { Pan = 1, Rotation = 2, Scale = 4, Shear = 8, Perspective = 16, Motion = 32 };

    ZuiMove();
    ~ZuiMove() override;
    int eval(ZuiPlug* p) override;
    int bgnExec() override;
    // Folds only other Move operators.
    int validateShortcut(ZuiShortcut* f) override;

    // The operator's matrix at the current time plus timeOffset (0: the current evaluation),
    // with the folded operators' matrices applied before it when withChain is set.
    void evalMatrix(ZuiM4d& m, float timeOffset, int withChain);

    // The transform plug at position k of the table (0 to 26), whatever its name.
    ZuiPlug* plugAt(int k) const { return m_table[k]; }
    // Shows plug k: it becomes a public input, an argument of the command.
    void show(int k) { m_table[k]->setFlag(ZuiPlug::Hidden, 0); }

    // What the shutter's samples measured, after "matrix" was evaluated: the union of the
    // moving image, the chain's motion-blur factor, shutter timing and offset, the largest
    // travel of a corner of the input's domain, and the digest of the samples.
    struct MotionRecord {
        ZuiIRect blurred;
        float factor = 0, timing = 0, offset = 0;
        double travel = 0;
        unsigned long long hash[3] = {0, 0, 0};
    };
    const MotionRecord& motion() const { return m_motion; }

    // The matrix record, after "matrix" was evaluated.
    const ZuiM3f& current() const { return m_current; }
    int getKind() const { return m_kind; }
    ZuiFx* getInner() const { return m_inner; }

protected:
    int m_source = Parameters;

private:
    void route();
    // The chain's combined motion values; false when no blur is wanted.
    bool motionWanted(const ZuiIRect& d);
    void ownMotion(float& factor, float& timing, float& offset);
    // Samples the shutter: travel, blurred domain and digest; false when nothing moves by a
    // visible amount.
    bool measureMotion(const ZuiIRect& d);
    template <class T> T* innerOf();
    // Lets the inner node go; it stays, cut off, among the retired until the next pass.
    void retireInner();

    ZuiPlug* m_transform;
    float m_transformValues[16];
    bool m_guard = false; // building the reference frame's matrix

    ZuiM3f m_current;
    float m_tx = 0, m_ty = 0, m_angle = 0, m_sx = 1, m_sy = 1, m_shear = 0;
    int m_kind = 0;
    ZuiFx* m_inner = nullptr;
    // Inner nodes let go of since the last pass (children of this node until then).
    std::vector<ZuiFx*> m_retired;
    ZuiIPlug* m_routed = nullptr;
    MotionRecord m_motion;
};

// A corner pin: the frame's corners (0, 0), (W, 0), (W, H), (0, H) go to (x0, y0) ... (x3,
// y3), and everything between follows the one perspective mapping that does so.
class ZuiCornerPin : public ZuiMove {
public:
    // "CornerPin", registered under "ZuiMove".
    ZUI_NODE_CLASS();
    ZuiCornerPin();
    ~ZuiCornerPin() override;
};

// The corner pin's arguments: rows 0 to 7 are the corners, x0, y0 ... x3, y3.
#define ZUI_CORNER_PIN_ARGS(A)                                                                     \
    A(0) A(1) A(2) A(3) A(4) A(5) A(6) A(7) A(XFilter) A(YFilter) A(InverseTransform)              \
        A(Antialiasing) ZUI_MOVE_SHUTTER_ARGS(A) ZUI_MOVE_REFERENCE_ARGS(A)
ZUI_CREATOR_OF_ARGS_DECL(CornerPin, ZUI_MONADIC_PLUGS, ZUI_CORNER_PIN_ARGS);
