// The records the rasteriser passes between its parts: vertices, fragments, and the fixed
// numbers of primitive types, matrix modes, fragment-type bits and alignment bits that
// script code passes as plain numbers.
#pragma once

#include <cstdint>

enum ZuiGLPrimitive {
    XGL_POINTS = 1,  // a square of the point size per vertex
    XGL_LINES = 2,   // a line of the point size's width per pair of vertices
    XGL_POLYGON = 10, // filled, contours combined by the even-odd rule
    XGL_BEZIER = 11, // filled outline of cubic Bezier contours, 3n+1 vertices each
    XGL_PRIMITIVE_LIMIT = 12 // the first type xglBegin refuses
};

// Text alignment bits (xglFontAlignment): right is tested before centre, and among the
// vertical bits top wins over bottom, bottom over the vertical centre.
enum ZuiGLAlignment {
    XGL_ALIGN_CENTER = 1,  // each line centred on the x where the string starts
    XGL_ALIGN_RIGHT = 2,   // each line ends there
    XGL_ALIGN_BOTTOM = 4,  // the last line's baseline at the text y
    XGL_ALIGN_VCENTER = 8, // the block centred on the text y
    XGL_ALIGN_TOP = 16     // the first line's top (baseline + y size) at the text y
};

enum ZuiGLMatrixMode { XGL_MODELVIEW = 0, XGL_PROJECTION = 1, XGL_MATRIX_2 = 2 };

// Bits of a fragment batch's type.
enum ZuiGLFragmentType {
    XGL_FRAG_UNIFORM = 1, // every fragment of the batch has the same colour
    XGL_FRAG_RESET = 2    // set by a reset, cleared by every scan conversion
};

// A vertex: object position, eye position, window position (after the divide) and colour,
// four floats each; colours are in the order a, b, g, r.
struct ZuiGLVertex {
    float obj[4];
    float eye[4];
    float win[4];
    float color[4];
};

// One pixel's contribution: colour (a, b, g, r, not premultiplied), column and row in the
// surface, window depth (points only), covered area of the pixel and a tag.
struct ZuiGLFragment {
    float color[4];
    int32_t x;
    int32_t y;
    float z;
    float coverage;
    uint32_t tag;
};
