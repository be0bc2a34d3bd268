// ZuitpRotoShape: the RotoShape node, closed spline shapes drawn with the software rasteriser.
// It holds its shapes (ZuitpRSList entries, never among its plugs) in creation order, and the
// drawing order of their indices in layerOrder (entry 0 drawn first). The script function
// RotoShape creates it, and is also the statement a saved script holds: the node's settings,
// then optional shape strings (shape markers and compressed vertex texts) and the shape-data
// text, a compressed digit text (ZuiDigits' counted form with the last word little-endian)
// whose payload is the plain shape-data text with its NUL.
//
// Angles are in degrees; a positive angle turns +x towards +y.
#pragma once

#include "ZuiGLRender.h"
#include "ZuiMatrix.h"
#include "ZuiFx.h"

#include <cstdint>
#include <string>
#include <vector>

class ZuitpRSList;
class ZuitpVertex;

// The settings the script function and the saved statement give after the size (and the
// version text): the transform, then the motion blur, which is hidden.
#define ZUITP_ROTOSHAPE_SETTING_PLUGS(P)                                                           \
    P(XPan, "xPan", Float, nullptr, 0)                                                             \
    P(YPan, "yPan", Float, nullptr, 0)                                                             \
    P(Angle, "angle", Float, nullptr, 0)                                                           \
    P(AspectRatio, "aspectRatio", Float, nullptr, 0)                                               \
    P(XScale, "xScale", Float, nullptr, 0)                                                         \
    P(YScale, "yScale", Float, nullptr, 0)                                                         \
    P(XCenter, "xCenter", Float, nullptr, 0)                                                       \
    P(YCenter, "yCenter", Float, nullptr, 0)                                                       \
    P(MotionBlur, "motionBlur", Float, "0", Hidden)                                                \
    P(ShutterTiming, "shutterTiming", Float, "0.5", Hidden)                                        \
    P(ShutterOffset, "shutterOffset", Float, "0", Hidden)
// Rows after those of ZuiGLRender; the hidden ones are the editor's state. The eight
// transform plugs are the node's public plugs; they hold no value until the creator sets them.
#define ZUITP_ROTOSHAPE_PLUGS(P)                                                                   \
    P(Version, "version", String, "v1.1", Hidden)                                                  \
    P(QsShape, "qsShape", Int, nullptr, Output | Hidden)                                           \
    P(PForward, "pForward", Int, "0", Hidden)                                                      \
    P(PBackward, "pBackward", Int, "0", Hidden)                                                    \
    ZUITP_ROTOSHAPE_SETTING_PLUGS(P)                                                               \
    P(EditState, "editState", Int, "0", Hidden)                                                    \
    P(ShapeMode, "shapeMode", Int, "0", Hidden)                                                    \
    P(FillMode, "fillMode", Int, "0", Hidden)                                                      \
    P(TangentLock, "tangentLock", Int, "0", Hidden)                                                \
    P(TangentMode, "tangentMode", Int, "0", Hidden)                                                \
    P(TangentShow, "tangentShow", Int, "2", Hidden)                                                \
    P(XFormShow, "xFormShow", Int, "1", Hidden)                                                    \
    P(DamagedRegion, "damagedRegion", Pointer, nullptr, Output | Hidden)                           \
    P(Editmode, "Editmode", Int, "0", Hidden)                                                      \
    P(Editmain, "Editmain", Int, "0", Hidden)                                                      \
    P(Editgroup, "Editgroup", Int, "1", Hidden)                                                    \
    P(Edithole, "Edithole", Int, "0", Hidden)                                                      \
    P(Editblur, "Editblur", Int, "0", Hidden)                                                      \
    P(Editall, "Editall", Int, "0", Hidden)                                                        \
    P(ShapeKeys, "shapeKeys", Int, "0", Hidden)                                                    \
    P(Matrix, "matrix", Pointer, nullptr, Hidden)

class ZuitpRotoShape : public ZuiGLRender {
public:
    ZUI_PLUG_TABLE(ZUITP_ROTOSHAPE_PLUGS)
    // "RotoShape", registered under "ZuiGLRender".
    ZUI_NODE_CLASS();

    ZuitpRotoShape();
    ~ZuitpRotoShape() override;
    int notify(ZuiPlug* p) override;
    // The plugs the node derives (background pixel, qsShape, the matrices, the damaged
    // region), then the base's.
    int eval(ZuiPlug* p) override;
    // Draws the shapes prepared by the identity: in layer order, each feathered from its main
    // ring to its soft-edge ring and filled inside its main ring, once per motion-blur sample
    // at 1/n coverage. Reads only what the identity prepared; runs on every worker at once.
    void render(ZuiGLContext& context) override;
    // The saved statement: the settings, editState, then per saved shape its marker and its
    // vertices' compressed texts, then the shape-data text (data version 4: layers, bones,
    // colours). Empty shapes without links are left out of the text and the indices written
    // renumbered, but the live node is not changed.
    int serialize(ZuiFile& f, int mode) override;
    // The eight toggles packed as editState holds them.
    int packedState();
    // Shifts the keys of every shape, then the node's own animated plugs.
    void retimePlugs(float offset) override;
    unsigned getSampleCount() const { return m_sampleCount; }
    // The identity text before compression from the size, depth, drawing switch and digest.
    static std::string identityText(const char* className, int width, int height, int bytes,
                                    int drawn, const unsigned long long* digest);

    // The matrix taking shape coordinates to image coordinates at a time: scale about the
    // centre, then rotation about it in a space whose x is divided by the pixel aspect, then
    // the pan; the centre and pan are scaled by the pixel units.
    void getMatrix(ZuiM4f& m, float xUnit, float yUnit, float time);

    // The shapes, in creation order.
    int getNbShapes() const { return int(m_shapes.size()); }
    ZuitpRSList* getShape(int i) const { return m_shapes[size_t(i)]; }
    const std::vector<int>& getLayerOrder() const { return m_layerOrder; }
    int currentShape() const { return m_currentShape; }
    // The shape that vertex creation fills (the editor moves it).
    void setCurrentShape(int shape) { m_currentShape = shape; }
    // Appends an empty shape on top of the drawing order, unless the last shape is still
    // empty; the current shape stays.
    void createShape();
    // The vertices of a shape (the index clamped into range); getVertex takes the position
    // modulo the count and answers null on an empty shape.
    int getNbVertices(int shape) const;
    ZuitpVertex* getVertex(unsigned vertex, int shape) const;
    // The node's current time, that of its computed image.
    float getTime() const;
    // A new vertex with zero values at a position of the current shape (clamped into range
    // and kept), past the end appended; the vertices after it are renamed cv<position + 1>.
    ZuitpVertex* createVertex(unsigned position);
    // The same, loaded from its text form or from its compressed digit text.
    ZuitpVertex* createVertex(unsigned position, const char* text);
    ZuitpVertex* createVertexFromCompressed(unsigned position, const char* text);
    // Keys the shape at t: its centre, and every vertex whose values were set by hand (an
    // animated one also at the neighbouring shape keys, holding what it showed at t before),
    // then its child shapes. Nothing when the index is out of range or key is 0.
    void setTKey(float t, int shape, int key, int flags);
    void setChildTKeys(float t, int shape, int key, int flags);
    // Deletes the keys at t of every shape and of the transform plugs but aspectRatio.
    void delTKey(float t);
    // Shows the key times of shape keyShape in shapeKeys, once per change of keyShape.
    void updateShapeKey();
    void setKeyShape(int shape) { m_keyShape = shape; }
    int keyShape() const { return m_keyShape; }
    // The selected vertices' tangents smooth (mode 0) or straight, keyed with key.
    void setTangents(int mode, int key);
    // A new vertex of the current shape at a point (x, y) at t between its neighbours, or on
    // the curve of the segment it splits at the parameter u; keyed at t and at the
    // neighbours' key times.
    ZuitpVertex* createVertex(unsigned position, float t, float x, float y, int key);
    ZuitpVertex* createVertex(unsigned position, float t, float u, int key);
    // Moves a control point (side 0 left) of a ring to (x, y) at t: mode 0 or 1 turns the
    // opposite one by the same angle, mode 2 makes the opposite side's values equal, any
    // other mode leaves it.
    void moveTangent(unsigned vertex, int shape, float t, float x, float y, int side, int mode,
                     int unused, int propagate);
    void moveHoleTangent(unsigned vertex, int shape, float t, float x, float y, int side,
                         int mode, int unused, int propagate);
    void moveSoftedgeTangent(unsigned vertex, int shape, float t, float x, float y, int side,
                             int mode, int unused, int propagate);
    void deleteVertex(unsigned vertex, int shape);
    // Deletes a shape that has neither parent nor children; the last one is replaced by an
    // empty shape in build mode.
    void deleteShape(int shape);
    void moveBack(int shape, int unused = 0);
    void moveFront(int shape, int unused = 0);
    void movetoBack(int shape, int unused = 0);
    void movetoFront(int shape, int unused = 0);
    // Every shape's boxCopy from its main and soft-edge samples; lastBox keeps its box.
    void findBbox(int unused = 0);
    // Moves the main, hole or soft-edge ring point of a vertex (its index modulo the count)
    // of a shape to (x, y) at a time, unkeyed; with tangentLock 1 the neighbours' control
    // points stay where they were. A shape index out of range does nothing. The key and the
    // last argument are not read; a negative propagate reads pForward and pBackward.
    void moveVertex(unsigned vertex, int shape, float t, float x, float y, int key, int propagate,
                    int unused);
    void moveHole(unsigned vertex, int shape, float t, float x, float y, int key, int propagate,
                  int unused);
    void moveSoftedge(unsigned vertex, int shape, float t, float x, float y, int key,
                      int propagate, int unused);

    // One digit group: three 32-bit words as 16 characters, and back.
    static void encodeIdx(char* out, const uint32_t* words);
    static void decodeIdx(uint32_t* words, const char* in);

    // The readers of the shape-data tokens: the layer order ("l,<i>,..."), a bone ("b" then
    // "t<shape>,<auto>,<x>,<y>" or "<shape>,<auto>,<x keys>@<y keys>@", then ",<count>" and
    // the children) and the colours ("c:<shape>," and eight values). A token naming no shape,
    // a bone that would make a cycle or a second parent, and a layer order that is not a
    // permutation are refused with an error naming the node.
    void setLayer(const char* token);
    void createBone(const char* token);
    void setColors(const char* token);

    // The shape-data text of a saved statement: decodes it and builds what it holds. False,
    // after the error message naming the node, when the text is not a readable digit text.
    bool readShapeData(const char* text);

    // The toggles packed into editState, by bit: pForward 1, pBackward 2, shapeMode 4,
    // fillMode 8, tangentMode 16, tangentShow 32, tangentLock 64, xFormShow 128.
    void setToggles(int state);

    // The body of the script function: `count` argument texts (a null text is the literal 0
    // of a saved statement) in the versioned or the old form, then the shapes they hold.
    void setFromArguments(int count, const char* const* texts);
    // Makes the node draw again.
    void dirty();

protected:
    std::string identity() override;

private:
    // A vertex being inserted into the current shape at a position (clamped into range): the
    // new vertex, out of the ring meanwhile so that its neighbours see the segment as it was,
    // its neighbours and theirs. endInsert puts it in the ring.
    struct Insertion {
        ZuitpVertex *v, *pp, *prev, *next, *nn;
    };
    Insertion startInsert(unsigned position);
    ZuitpVertex* endInsert(const Insertion& s);

    // What render draws of one shape, at the computed time: the main ring's Bezier outline
    // (3k + 1 points) and the feather quads (main q, main q + 1, soft q + 1, soft q).
    struct DrawnShape {
        float rgb[3];
        std::vector<float> outline;
        std::vector<float> feather;
    };
    void prepareDrawing(float t);
    bool drawn();
    void moveControl(int ring, unsigned vertex, int shape, float t, float x, float y, int side,
                     int mode);
    void removeVertex(ZuitpRSList* entry, size_t i);
    int clampShape(int shape) const;
    void movePoint(int ring, unsigned vertex, int shape, float t, float x, float y, int propagate);
    void dispatchTokens(const char* text, const char* end);
    void dispatchSections(const char* text, const char* end, int version);

    std::vector<ZuitpRSList*> m_shapes;
    std::vector<int> m_layerOrder;
    int m_currentShape = 0;
    int m_keyShape = 0;
    int m_shownKeyShape = -1;
    float m_pixelUnitX = 1, m_pixelUnitY = 1;
    ZuiIRect m_damagedRect;
    ZuiM4f m_shapeMatrix = ZuiM4f::identity;
    ZuiM4f m_transformMatrix = ZuiM4f::identity;
    unsigned m_sampleCount = 0;
    std::vector<float> m_sampleMatrices; // 16 floats per sample
    std::vector<DrawnShape> m_drawing;
    ZuiPlug* m_transform = nullptr;
};

// The script function (a counted argument list: the count, then every argument as text).
ZUI_COUNTED_DECL(RotoShape);

extern "C" {

// Geometry of the editor and the shapes, angles in degrees.
// The direction of (x1, y1) from (x0, y0); with mode 1, the angle from that direction to the
// direction of (x2, y2).
float getAngle(float x0, float y0, float x1, float y1, float x2, float y2, int mode);
float getlength(float x0, float y0, float x1, float y1);
// (x, y) turned by the angle about (cx, cy).
void setAngle(float angle, float cx, float cy, float x, float y, double* outX, double* outY);
// The point at a length from (x0, y0) in the direction of the angle.
void setXYfrAL(float angle, float length, float x0, float y0, double* outX, double* outY);
}
