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
    ZuiQSVertex* getVertex(unsigned i) const { return m_vertices[i]; }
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

extern "C" ZuiIPlug* QuickShape(int count, ...);
