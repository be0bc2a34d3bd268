// ZuiGLContext, the immediate-mode software rasteriser: a caller opens a primitive with
// xglBegin, sends vertices, closes it with xglEnd, and the context transforms the vertices
// (model-view, then projection and the window scale and origin), clips them in front of the
// eye, scan-converts the primitive with the exact covered area of every pixel and hands the
// coverage-weighted colour fragments to the attached surface (ZuiGLSurface.h), one row span
// at a time. Without a surface the same calls still run the vertex pipeline, collecting the
// box of everything drawn and the colour channels written: the shape-drawing nodes size
// their domain of definition and channel mask that way.
//
// Every xgl member also exists as an exported C function of the same name acting on the
// process's current context (raster.h at start-up declares them to scripts); the current
// context is chosen with xglPushContext and xglPopContext. Those C calls are meant for the
// thread that evaluates the node graph only; a worker that draws holds a context of its own
// and calls the members. Messages name the C call ("xglBegin") also when a member was
// called; operations that can fail answer 0, or -1 after reporting.
//
// Text (ZuiGLText.cpp) selects an outline font by name (ZuiFont.h) at a size, lays strings
// out line by line with the glyphs' advances, kerning pairs, extra tracking, line spacing and
// alignment, and fills every glyph as a Bezier outline at the text position, in object
// coordinates: the matrices move and project text like any other shape.
//
// Scan conversion (ZuiGLScan.cpp): points are squares of the point size, lines rectangles
// of its width with square caps, polygons combine their contours by the even-odd rule, and
// Bezier outlines are flattened adaptively into polygons.
#pragma once

#include "ZuiArray.h"
#include "ZuiFont.h"
#include "ZuiGLMatrix.h"
#include "ZuiGLSurface.h"
#include "ZuiGLTypes.h"

class ZuiGLContext {
public:
    ZuiGLContext();
    virtual ~ZuiGLContext();
    ZuiGLContext(const ZuiGLContext&) = delete;
    ZuiGLContext& operator=(const ZuiGLContext&) = delete;

    // Writes what is pending to the old surface and binds a new one (null unbinds). Window
    // positions are multiplied by the scales, then the origin is subtracted.
    void attachSurface(ZuiGLSurface* surface, float xScale = 1, float yScale = 1,
                       float xOrigin = 0, float yOrigin = 0);
    // Ends pending work, clears the colour mask and the vertex box, sets the coverage factor
    // and point size to 1, resets the three matrix stacks and the text state. The colour
    // and the surface stay.
    void resetState();
    // The box of every primitive since the reset, in window coordinates: minimum, maximum.
    void getVBox(ZuiV3<float> box[2]) const;
    // The channels (a 1, b 2, g 4, r 8) colours set since the reset would write; a grey
    // colour counts as green.
    int getColorMask() const { return m_colorMask; }

    int xglBegin(unsigned type);
    int xglEnd();
    int xglVertex2f(float x, float y);
    int xglVertex2v(const float* v);
    int xglVertex3f(float x, float y, float z);
    int xglVertex3v(const float* v);
    int xglNextContour();
    int xglPoint2f(float x, float y);
    int xglPointSize(float size);
    int xglColor3f(float r, float g, float b);
    int xglColor4f(float r, float g, float b, float a);
    int xglCoverage(float factor);
    int xglFlush();
    int xglAccum(int op, float value);

    int xglMatrixMode(int mode);
    int xglLoadIdentity();
    int xglPushMatrix();
    int xglPopMatrix();
    int xglMultMatrix(const float* m);
    int xglTranslatef(float x, float y, float z);
    int xglScalef(float x, float y, float z);
    int xglRotatef(float angle, float x, float y, float z);
    int xglPerspective(float fov, float aspect, float x0, float y0, float x1, float y1);

    ZuiGLSurface* getSurface() const { return m_surface; }
    // Text. xglFont selects a font (none, with a message, for an unknown name); the size maps
    // glyph units (em) to object units. Kerning is extra advance per character in
    // thousandths of an em; leading the line spacing in multiples of the y size; quality
    // (0 to 1) sets the flatness tolerance of every Bezier outline, 0.1 to 0.001.
    int xglFont(const char* name, float xSize, float ySize);
    int xglFontAlignment(unsigned bits);
    int xglFontLeading(float leading);
    int xglFontKerning(float kerning);
    int xglFontQuality(float quality);
    int xglCMove2f(float x, float y);
    int xglString(const char* text);
    // The widest line's width and the block's height, in object units; 0 without a font.
    float xglStringWidth(const char* text);
    float xglStringHeight(const char* text);
    // The selected font, looked up again by name when the font registry was rebuilt since.
    ZuiFont* getFont();
    float getTextX() const { return m_textX; }
    float getTextY() const { return m_textY; }

    // The top of a matrix stack (0 model-view, 1 projection, 2 the third stack).
    const ZuiGLMatrix& getMatrix(int mode) const { return *m_stacks[mode].top; }
    float getCoverage() const { return m_coverage; }
    float getPointSize() const { return m_pointSize; }
    // The flatness tolerance of Bezier outlines in object units.
    float getCurveTolerance() const { return m_curveTolerance; }
    // The vertices the last primitive was scanned with, after flattening and clipping.
    unsigned getLastVertexCount() const { return m_lastVertexCount; }

    // Whether p is a context that exists now (contexts register themselves while they live).
    static bool isContext(const void* p);

    // The current context of the C calls, null when none.
    static ZuiGLContext* current();

private:
    // State checks; each reports with the C call's name and answers false.
    bool outside(const char* name);
    bool inside(const char* name);
    bool implicitBegin(const char* name, unsigned type);

    int addVertex(float x, float y, float z);
    void closeContour(const char* name);
    // Scan-converts the open (or pending) primitive and returns to the outside state.
    void endPrimitive();
    // Ends a pending or open primitive and writes the pending fragments.
    void flushVBuffer();

    // n more vertices at the end of the current buffer (its storage may move); the first.
    ZuiGLVertex* newVertices(unsigned n);
    // Swaps the two vertex buffers; the current one is then empty.
    void moveToSecond();

    // The vertex pipeline of a primitive kind over the current buffer: transform, clip in
    // front of the eye, divide, boxes. False when nothing is left or the primitive misses
    // the surface.
    bool runPipeline(unsigned kind);
    void clipLines();
    void clipLoops();
    void halfExtents();

    // Row buffer of fragments: room for n more (written out first when full).
    ZuiGLFragment* requestFragments(int n);
    void writeFragments();

    // Scan converters (ZuiGLScan.cpp); transformed non-zero skips the pipeline.
    void resetText();
    // Draws n characters left aligned from the text position; the advance of one.
    void drawLine(const ZuiFont* font, const char* text, size_t n);
    float advanceOf(const ZuiFont* font, const char* text, size_t i, size_t n) const;

    void scanPoints(int transformed);
    void scanLines(int transformed);
    void scanPolygon(int transformed);
    void scanBezier(int transformed);
    void subdBezier(const ZuiGLVertex& p0, const ZuiGLVertex& p1, const ZuiGLVertex& p2,
                    const ZuiGLVertex& p3, bool emitFirst, int depth);

    // Surface binding.
    ZuiGLSurface* m_surface = nullptr;
    float m_xScale = 1, m_yScale = 1, m_xOrigin = 0, m_yOrigin = 0;
    unsigned m_width = 0, m_height = 0;
    float m_fWidth = 0, m_fHeight = 0;

    // Colour (a, b, g, r) and what it wrote.
    float m_color[4] = {1, 1, 1, 1};
    int m_colorVaries = 0;
    int m_colorMask = 0;
    float m_coverage = 1;

    ZuiGLMatrixStack m_stacks[3];
    ZuiGLMatrixStack* m_stack;

    // Primitive state: the type being collected (0 outside) and whether it is an implicit
    // points primitive pending rather than an open one.
    unsigned m_prim = 0;
    bool m_implicit = false;

    // Vertex buffers: the current one and the second (the sources of a producing pass).
    ZuiGLVertex* m_v = nullptr;
    unsigned m_nv = 0, m_capV = 0;
    ZuiGLVertex* m_v2 = nullptr;
    unsigned m_nv2 = 0, m_capV2 = 0;
    unsigned m_contourStart = 0;
    ZuiVIArray m_contours; // pairs (vertex count, first vertex)

    float m_primBox[2][3] = {};
    float m_vBox[2][3] = {};

    // Scratch of the polygon scan: edges, active list, coverage row (ZuiGLScan.cpp).
    void* m_segs = nullptr;
    unsigned m_capSegs = 0;
    void* m_active = nullptr;
    unsigned m_capActive = 0;
    double* m_acc = nullptr; // width + 2 entries

    // Text state.
    ZuiFont* m_font = nullptr;
    ZuiName m_fontName;
    unsigned m_fontGeneration = 0;
    ZuiGLMatrix m_fontMatrix;
    unsigned m_alignment = 0;
    float m_leading = 1, m_kerning = 0;
    float m_textX = 0, m_textY = 0, m_lineStartX = 0;

    float m_curveTolerance = 0.001f;
    unsigned m_lastVertexCount = 0;
    float m_pointSize = 1;
    float m_hx = 0.5f, m_hy = 0.5f;

    ZuiGLFragment* m_frags = nullptr;
    int m_nFrags = 0, m_capFrags = 0;
    int m_fragType = XGL_FRAG_UNIFORM | XGL_FRAG_RESET;
};

// The C interface on the current context. Each answers 0, or -1 after reporting (no current
// context among the reasons).
extern "C" {
int xglPushContext(void* context);
int xglPopContext();
int xglBegin(int type);
int xglEnd();
int xglVertex2f(float x, float y);
int xglVertex2v(const float* v);
int xglVertex3f(float x, float y, float z);
int xglVertex3v(const float* v);
int xglNextContour();
int xglPoint2f(float x, float y);
int xglPointSize(float size);
int xglColor3f(float r, float g, float b);
int xglColor4f(float r, float g, float b, float a);
int xglFlush();
int xglAccum(int op, float value);
int xglMatrixMode(int mode);
int xglLoadIdentity();
int xglPushMatrix();
int xglPopMatrix();
int xglMultMatrix(const float* m);
int xglTranslatef(float x, float y, float z);
int xglScalef(float x, float y, float z);
int xglRotatef(float angle, float x, float y, float z);
int xglPerspective(float fov, float aspect, float x0, float y0, float x1, float y1);
int xglFont(const char* name, float xSize, float ySize);
int xglFontAlignment(int bits);
int xglFontLeading(float leading);
int xglFontKerning(float kerning);
int xglFontQuality(float quality);
int xglCMove2f(float x, float y);
int xglString(const char* text);
// The names of every font on the font path, sorted and joined by "|"; needs no context.
const char* xglFontList();
}
