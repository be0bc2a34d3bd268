// The Type 1 charstring interpreter: runs one glyph's decrypted program and turns its drawing
// operators into closed cubic contours mapped through the font matrix (em units), with the
// side-bearing point and the width in charstring units. Hints are not used; flex is drawn as
// plain curves; a composite (seac) copies glyphs built before it. Faults (missing operands,
// undefined codes, a return without a caller, a subroutine out of range, a division by 0,
// a pop of an empty stack) are ignored and the run goes on. Subroutine calls nest at most
// 10 deep, the stacks hold at most 256 values, and numbers never read past their program.
#pragma once

#include "ZuiFont.h"

#include <cstdint>
#include <vector>

// A decrypted program: its first byte and the byte after its last.
struct ZuiType1Program {
    const uint8_t* start = nullptr;
    const uint8_t* end = nullptr;
};

class ZuiType1Charstring {
public:
    struct Result {
        std::vector<ZuiOutline*> outlines; // the caller takes them over
        float sbx = 0, sby = 0, wx = 0;
    };

    // matrix: a b c d e f (x' = a x + c y + e, y' = b x + d y + f); codeToGlyph: 256 glyph
    // indices of the font's own encoding; built: the glyphs before the one run (index of it).
    ZuiType1Charstring(const float* matrix, const std::vector<ZuiType1Program>& subrs,
                       const int* codeToGlyph, ZuiFontChar* const* built, int index);

    Result run(const ZuiType1Program& program);

    static const int maxDepth = 10;
    static const size_t maxStack = 256;

private:
    void map(float x, float y, float& ox, float& oy) const;
    void addPoint(float x, float y);
    void addSegment(float x1, float y1, float x2, float y2, float x3, float y3);
    void lineTo(float dx, float dy);
    void curveTo(float dx1, float dy1, float dx2, float dy2, float dx3, float dy3);
    void closeContour();
    void seac(float adx, float ady, float asb, int bchar, int achar);

    const float* m_m;
    const std::vector<ZuiType1Program>& m_subrs;
    const int* m_map;
    ZuiFontChar* const* m_built;
    int m_index;

    Result m_result;
    std::vector<float> m_contour;
    float m_x = 0, m_y = 0;
    int m_flexCount = 0;
    float m_flex[7][2] = {};
};
