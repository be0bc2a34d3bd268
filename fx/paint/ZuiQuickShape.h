// QuickShape: a closed shape of cubic Bezier segments through a ring of keyframed vertices
// (ZuiQSVertex.h), drawn as a white matte with anti-aliased coverage, moved, rotated and
// scaled by a 2-D transform about a centre, and motion-blurred over the shutter. It is drawn
// by the rasteriser on the generator base ZuiGLRender, every worker at once.
//
// The identity of the image prepares what is drawn: the sample set, one transform matrix and
// the control points of every vertex per motion-blur sample (their number follows the largest
// motion of a control point over the shutter, ZuiShapeRules.h), and names its Tiger/192
// digest, so equal drawings at two frames share one identity and any change of the drawn data
// gives a new one. An open shape (still being built) or an unfilled one draws nothing.
//
// The saved form is the creator's list: the 14 settings, the eight state flags packed into
// one number (editState, shown only while the node is saved), and eight values per vertex.
#pragma once

#include "ZuiGLRender.h"
#include "ZuiQSVertex.h"
#include "ZuiFx.h"

#include <initializer_list>
#include <vector>

#define ZUI_QUICKSHAPE_PLUGS(P)                                                               \
    P(QsShape, "qsShape", Int, nullptr, Output | Hidden)                                      \
    P(PForward, "pForward", Int, "0", Hidden)                                                 \
    P(PBackward, "pBackward", Int, "0", Hidden)                                               \
    P(XPan, "xPan", Float, nullptr, 0)                                                        \
    P(YPan, "yPan", Float, nullptr, 0)                                                        \
    P(Angle, "angle", Float, nullptr, 0)                                                      \
    P(AspectRatio, "aspectRatio", Float, nullptr, 0)                                          \
    P(XScale, "xScale", Float, nullptr, 0)                                                    \
    P(YScale, "yScale", Float, nullptr, 0)                                                    \
    P(XCenter, "xCenter", Float, nullptr, 0)                                                  \
    P(YCenter, "yCenter", Float, nullptr, 0)                                                  \
    P(MotionBlur, "motionBlur", Float, "0", 0)                                                \
    P(ShutterTiming, "shutterTiming", Float, "0.5", 0)                                        \
    P(ShutterOffset, "shutterOffset", Float, "0", 0)                                          \
    P(EditState, "editState", Int, "0", Hidden)                                               \
    P(ShapeMode, "shapeMode", Int, "0", Hidden)                                               \
    P(FillMode, "fillMode", Int, "0", Hidden)                                                 \
    P(TangentLock, "tangentLock", Int, "0", Hidden)                                           \
    P(TangentMode, "tangentMode", Int, "0", Hidden)                                           \
    P(TangentShow, "tangentShow", Int, "0", Hidden)                                           \
    P(XFormShow, "xFormShow", Int, "1", Hidden)                                               \
    P(DamagedRegion, "damagedRegion", Pointer, nullptr, Output | Hidden)                      \
    P(Matrix, "matrix", Pointer, nullptr, Hidden)

class ZuiQuickShape : public ZuiGLRender {
public:
    ZUI_PLUG_TABLE(ZUI_QUICKSHAPE_PLUGS)
    // "QuickShape", registered under "ZuiGLRender".
    ZUI_NODE_CLASS();

    ZuiQuickShape();
    ~ZuiQuickShape() override;
    int notify(ZuiPlug* p) override;
    int eval(ZuiPlug* p) override;
    int serialize(ZuiFile& f, int mode) override;
    void render(ZuiGLContext& context) override;

    // A new vertex at position i of the vertex list (at most the end), with no values, or
    // with its eight children set from texts.
    ZuiQSVertex* createVertex(unsigned i);
    ZuiQSVertex* createVertex(unsigned i, const char* const* texts);
    unsigned getNbVertices() const { return unsigned(m_vertices.size()); }
    // The vertex at position i modulo the count; null on an empty shape.
    ZuiQSVertex* getVertex(unsigned i) const {
        return m_vertices.empty() ? nullptr : m_vertices[i % m_vertices.size()];
    }

    // The shape editor's operations (ZuiQuickShapeEdit.cpp). Each works at frame t; once a
    // vertex involved has keys, or `key` is set, every change is written as keys at t and at
    // the key frames it reaches, else as plain values. Creating clamps the index to the count;
    // the others take it modulo the count and do nothing on an empty shape.
    //  - a new vertex splitting the segment that ends at position i at curve parameter u,
    //    the drawn outline unchanged at t and at the two end vertices' key frames;
    ZuiQSVertex* createVertex(unsigned i, float t, float u, int key);
    //  - a new vertex at (x, y) between its neighbours, keeping its place relative to them
    //    at their key frames;
    ZuiQSVertex* createVertex(unsigned i, float t, float x, float y, int key);
    //  - the vertex moved to (x, y), the move carried to its later key frames (propagate bit
    //    0) and earlier ones (bit 1) relative to its neighbours; a negative propagate takes
    //    pForward and pBackward; keyShape keys the whole shape at each frame written;
    void moveVertex(unsigned i, float t, float x, float y, int key, int propagate, int keyShape);
    //  - the left (side 0) or right control vertex moved to (x, y); the other follows when
    //    the two were in line: mode 0 keeps the lengths' ratio, 1 its own length, 2 mirrors
    //    the relative values, other modes leave it;
    void moveTangent(unsigned i, float t, float x, float y, int side, int mode, int key,
                     int propagate);
    //  - the vertex deleted, the later ones renamed; the last one resets the transform.
    void deleteVertex(unsigned i);
    // Whether the vertex is an end of an open shape (it has no tangents then).
    bool isOpenEnd(const ZuiQSVertex* v);

    // The shape transform at a frame with unit scales: scale about the centre, rotation
    // about it in a space stretched by the aspect ratio, then the pan.
    void getMatrix(ZuiM4f& m, float xUnit, float yUnit, float frame);

    // The packed state flags: bit 0 pForward, 1 pBackward, 2 shapeMode, 3 fillMode,
    // 4 tangentMode, 5 tangentShow, 6 tangentLock, 7 xFormShow.
    int packedState();
    void setPackedState(long bits);

    unsigned getSampleCount() const { return m_sampleCount; }

    // Keys the whole shape at a frame (every vertex and the transform but the aspect ratio;
    // nothing when animate is 0), removes the keys of a frame, and makes the selected
    // vertices corners (corner 1) or restores their tangents (corner 0) at the current frame.
    void setTKey(float frame, int animate, int keyFlags);
    void delTKey(float frame);
    void setTangents(int corner, int keyFlags);

protected:
    std::string identity() override;

private:
    bool drawn();
    // The edit helpers: whether an edit writes keys, the frames an edit visits, a vertex's
    // data written unless a value is not finite.
    static int animated(std::initializer_list<ZuiQSVertex*> involved, int key);
    static void addFrames(std::vector<float>& frames, ZuiQSVertex* v, float t, int select);
    static void write(ZuiQSVertex* v, float frame, const ZuiQSVertex::VData& d, int animate,
                      int keyFlags);
    void splitAt(ZuiQSVertex::VData& a, ZuiQSVertex::VData& b, ZuiQSVertex::VData& n, float u);
    int propagation(int propagate);
    // What moving a vertex or one of its control vertices starts from: vertex i and its
    // neighbours, whether the edit writes keys, the three vertices' data at t, and the frames
    // the move visits (t, then the vertex's key frames that propagate selects).
    struct MoveStart {
        ZuiQSVertex *v, *prev, *next;
        int animate;
        ZuiQSVertex::VData A, B, V;
        std::vector<float> frames;
    };
    // False, with nothing made, on an empty shape.
    bool startMove(unsigned i, float t, int key, int propagate, MoveStart& m);
    // A vertex being inserted: made at position i and kept out of the ring until endInsert,
    // so that its neighbours see the segment as it was; with the neighbours' neighbours.
    struct Insertion {
        ZuiQSVertex *v, *pp, *prev, *next, *nn;
    };
    Insertion startInsert(unsigned i);
    // The neighbourhood's data at frame f, the segment split at u into a, n and b, and their
    // relative values made again.
    void splitFrame(const Insertion& s, float f, ZuiQSVertex::VData& a, ZuiQSVertex::VData& b,
                    ZuiQSVertex::VData& n, float u);
    // a, b and n written at frame f, and the shape keyed there.
    void writeInsertion(const Insertion& s, float f, const ZuiQSVertex::VData& a,
                        const ZuiQSVertex::VData& b, const ZuiQSVertex::VData& n, int animate);
    // The vertex put into the ring; answers it.
    static ZuiQSVertex* endInsert(const Insertion& s);
    void prepareSamples(std::string& hash);

    float m_cachedXPixelUnit = 1, m_cachedYPixelUnit = 1;
    ZuiIRect m_damageRect;
    ZuiM4f m_shapeMatrix, m_transformMatrix;
    std::vector<ZuiQSVertex*> m_vertices;
    unsigned m_sampleCount = 0;
    // The sample set: sampleCount matrices of 16 floats, then per sample six floats per
    // vertex in ring order (position, left and right control vertices).
    std::vector<float> m_samples;
    ZuiPlug* m_transform;
};

ZUI_COUNTED_DECL(QuickShape);
