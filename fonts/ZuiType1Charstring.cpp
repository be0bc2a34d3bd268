// The Type 1 charstring interpreter (ZuiType1Charstring.h).
#include "ZuiType1Charstring.h"

#include <cmath>
#include <cstring>

// Runs one glyph's program: run decodes numbers onto an operand stack and lets the operators move
// a current point, kept in charstring units, while addPoint maps what is drawn into the open
// contour. closeContour turns that contour into an outline of the result. The matrix, subroutines,
// code map and built glyphs are held by pointer or reference, so they must outlive the object. run
// does not reset the current point or the flex count, so use a fresh object for each glyph.
ZuiType1Charstring::ZuiType1Charstring(const float* matrix,
                                       const std::vector<ZuiType1Program>& subrs,
                                       const int* codeToGlyph, ZuiFontChar* const* built,
                                       int index)
    : m_m(matrix), m_subrs(subrs), m_map(codeToGlyph), m_built(built), m_index(index) {}

// With the matrix 0.001 0 0 0.001 0 0 the point (500, 700) becomes (0.5, 0.7).
void ZuiType1Charstring::map(float x, float y, float& ox, float& oy) const {
    ox = m_m[0] * x + m_m[2] * y + m_m[4];
    oy = m_m[1] * x + m_m[3] * y + m_m[5];
}

void ZuiType1Charstring::addPoint(float x, float y) {
    float ox, oy;
    map(x, y, ox, oy);
    m_contour.push_back(ox);
    m_contour.push_back(oy);
}

// Continues from the last point in the contour, so a contour holds 1 + 3k points. The current
// point is left alone: lineTo and curveTo advance it themselves, and in a flex the moves have
// already done so.
void ZuiType1Charstring::addSegment(float x1, float y1, float x2, float y2, float x3, float y3) {
    addPoint(x1, y1);
    addPoint(x2, y2);
    addPoint(x3, y3);
}

void ZuiType1Charstring::lineTo(float dx, float dy) {
    // closepath empties the contour but keeps the current point, so drawing without a new move
    // starts from there.
    if (m_contour.empty()) addPoint(m_x, m_y);
    // A line is stored as a cubic with its control points at the thirds: 300 to the right from x =
    // 0 gives x = 100, 200, 300.
    addSegment(m_x + dx / 3, m_y + dy / 3, m_x + 2 * dx / 3, m_y + 2 * dy / 3, m_x + dx, m_y + dy);
    m_x += dx;
    m_y += dy;
}

void ZuiType1Charstring::curveTo(float dx1, float dy1, float dx2, float dy2, float dx3,
                                 float dy3) {
    if (m_contour.empty()) addPoint(m_x, m_y);
    // Each delta counts from the point before it, not from the start: from (100, 0) the deltas 0
    // 50, 30 20, 40 0 give (100, 50), (130, 70), (170, 70).
    const float x1 = m_x + dx1, y1 = m_y + dy1, x2 = x1 + dx2, y2 = y1 + dy2;
    const float x3 = x2 + dx3, y3 = y2 + dy3;
    addSegment(x1, y1, x2, y2, x3, y3);
    m_x = x3;
    m_y = y3;
}

void ZuiType1Charstring::closeContour() {
    if (m_contour.empty()) return;
    // The length passed is the count of floats, two per point; a contour of one line has 4 points
    // and passes 8.
    m_result.outlines.push_back(new ZuiOutline(m_contour.data(), unsigned(m_contour.size())));
    m_contour.clear();
}

// A composite: the base glyph's outlines, and the accent's moved by its offset. The accent is
// placed as the format places it: its own outlines (its side bearing included) moved by
// (adx - asb, ady), the origin offset less the accent's side bearing.
void ZuiType1Charstring::seac(float adx, float ady, float asb, int bchar, int achar) {
    const int base = bchar >= 0 && bchar < 256 ? m_map[bchar] : -1;
    const int accent = achar >= 0 && achar < 256 ? m_map[achar] : -1;
    // Only entries below m_index are built, so a component that comes later in the font is left
    // out; the other one is still drawn.
    if (base >= 0 && base < m_index && m_built[base]) {
        const ZuiFontChar* b = m_built[base];
        for (unsigned k = 0; k < b->nOutlines; k++) {
            const ZuiOutline* o = b->outlines[k];
            m_result.outlines.push_back(new ZuiOutline(o->points, 2 * o->nPoints));
        }
    }
    if (accent >= 0 && accent < m_index && m_built[accent]) {
        const float dx = adx - asb, dy = ady;
        // Only the linear part of the matrix applies: the accent's points were mapped when it was
        // built and already contain the translation m_m[4], m_m[5].
        const float tx = m_m[0] * dx + m_m[2] * dy, ty = m_m[1] * dx + m_m[3] * dy;
        const ZuiFontChar* a = m_built[accent];
        for (unsigned k = 0; k < a->nOutlines; k++) {
            const ZuiOutline* o = a->outlines[k];
            std::vector<float> moved(o->points, o->points + 2 * o->nPoints);
            for (size_t i = 0; i < moved.size(); i += 2) moved[i] += tx, moved[i + 1] += ty;
            m_result.outlines.push_back(new ZuiOutline(moved.data(), unsigned(moved.size())));
        }
    }
}

ZuiType1Charstring::Result ZuiType1Charstring::run(const ZuiType1Program& program) {
    std::vector<float> stack, others;
    struct Frame {
        const uint8_t* end;
        const uint8_t* pos;
    };
    std::vector<Frame> calls;
    const uint8_t* pos = program.start;
    const uint8_t* end = program.end;
    bool running = pos != nullptr;
    auto push = [&stack](float v) {
        // A value beyond the limit is dropped and the run goes on.
        if (stack.size() < maxStack) stack.push_back(v);
    };
    while (running && pos < end) {
        const unsigned v = *pos++;
        // Numbers.
        if (v >= 32) {
            if (v <= 246) {
                // One byte covers -107 (32) to 107 (246).
                push(float(int(v) - 139));
            } else if (v <= 254) {
                if (pos >= end) break; // a number cut by the program's end ends it
                const int w = *pos++;
                // Two bytes carry on from there: 247 0 is 108 and 250 255 is 1131; 251 0 is -108
                // and 254 255 is -1131.
                push(v <= 250 ? float((int(v) - 247) * 256 + w + 108)
                              : float(-(int(v) - 251) * 256 - w - 108));
            } else {
                if (end - pos < 4) break;
                // Four bytes, high byte first, in two's complement: FF FF FC 18 is -1000.
                const uint32_t u = uint32_t(pos[0]) << 24 | uint32_t(pos[1]) << 16 |
                                   uint32_t(pos[2]) << 8 | pos[3];
                pos += 4;
                int32_t s;
                std::memcpy(&s, &u, 4);
                push(float(s));
            }
            continue;
        }
        // Operators. need(n): a fault leaves everything as it is.
        const size_t n = stack.size();
        // Operand k of the topmost "of" values, counted from the lowest: with 5 7 9 on the stack
        // at(0, 2) is 7. It relies on the size taken before the operator, so read operands before
        // changing the stack.
        auto at = [&stack, n](size_t k, size_t of) { return stack[n - of + k]; };
        bool clear = true, fault = false;
        unsigned op = v;
        if (v == 12) {
            if (pos >= end) break;
            // The 0x100 bit keeps the two-byte operators apart from the one-byte ones: 7 is
            // vlineto, 12 7 becomes 0x107, sbw.
            op = 0x100 | *pos++;
        }
        switch (op) {
        // Nothing is drawn, but the operands are still cleared below, so they cannot reach the
        // next operator.
        case 1: case 3: case 0x100: case 0x101: case 0x102: // hints
            break;
        case 13: // hsbw
            if (n < 2) { fault = true; break; }
            m_result.sbx = at(0, 2), m_result.sby = 0, m_result.wx = at(1, 2);
            // The first move is relative to the side-bearing point, so the current point must
            // start there.
            m_x = m_result.sbx, m_y = 0;
            break;
        case 0x107: // sbw
            if (n < 4) { fault = true; break; }
            m_result.sbx = at(0, 4), m_result.sby = at(1, 4), m_result.wx = at(2, 4);
            m_x = m_result.sbx, m_y = m_result.sby;
            break;
        case 21: case 22: case 4: { // rmoveto, hmoveto, vmoveto
            const size_t need = op == 21 ? 2 : 1;
            if (n < need) { fault = true; break; }
            const float dx = op == 4 ? 0 : at(0, need), dy = op == 21 ? at(1, 2) : op == 4 ? at(0, 1) : 0;
            m_x += dx, m_y += dy;
            // The first move of a contour records its start. Moves inside an open contour add no
            // point, which lets a flex use them to step through its points.
            if (m_contour.empty()) addPoint(m_x, m_y);
            break;
        }
        case 5: case 6: case 7: { // rlineto, hlineto, vlineto
            const size_t need = op == 5 ? 2 : 1;
            if (n < need) { fault = true; break; }
            lineTo(op == 7 ? 0 : at(0, need), op == 5 ? at(1, 2) : op == 7 ? at(0, 1) : 0);
            break;
        }
        case 8: // rrcurveto
            if (n < 6) { fault = true; break; }
            curveTo(at(0, 6), at(1, 6), at(2, 6), at(3, 6), at(4, 6), at(5, 6));
            break;
        case 30: // vhcurveto
            if (n < 4) { fault = true; break; }
            curveTo(0, at(0, 4), at(1, 4), at(2, 4), at(3, 4), 0);
            break;
        case 31: // hvcurveto
            if (n < 4) { fault = true; break; }
            curveTo(at(0, 4), 0, at(1, 4), at(2, 4), 0, at(3, 4));
            break;
        case 9: // closepath
            closeContour();
            break;
        case 10: { // callsubr
            clear = false;
            if (n < 1) { fault = true; break; }
            const float sf = stack.back();
            stack.pop_back();
            const long s = long(sf);
            // The index is already off the stack, so a refused call still consumes it. With ten
            // calls open, the eleventh is refused.
            if (!(sf > -1 && s < long(m_subrs.size())) || calls.size() >= size_t(maxDepth)) {
                fault = true;
                break;
            }
            // The caller's position and end are saved together, since both are replaced below and
            // return needs both.
            calls.push_back({end, pos});
            // An entry never filled is an empty program: its end, reached at once, ends
            // the glyph as the end of any subroutine without a return does.
            pos = m_subrs[size_t(s)].start;
            end = m_subrs[size_t(s)].end;
            break;
        }
        case 11: // return
            clear = false;
            if (calls.empty()) { fault = true; break; }
            end = calls.back().end;
            pos = calls.back().pos;
            calls.pop_back();
            break;
        case 14: // endchar
            running = false;
            break;
        case 0x106: // seac
            if (n < 5) { fault = true; break; }
            // The program gives the accent's side bearing first, seac takes it third.
            seac(at(1, 5), at(2, 5), at(0, 5), int(at(3, 5)), int(at(4, 5)));
            break;
        case 0x10C: // div
            clear = false;
            if (n < 2 || at(1, 2) == 0) { fault = true; break; }
            {
                const float q = at(0, 2) / at(1, 2);
                stack.resize(n - 2);
                stack.push_back(q);
            }
            break;
        case 0x110: { // callothersubr
            clear = false;
            if (n < 2) { fault = true; break; }
            // On top lies the routine's number, below it the argument count, then the arguments.
            const long k = long(stack.back());
            stack.pop_back();
            const float nf = stack.back();
            stack.pop_back();
            const long count = long(nf);
            if (!(nf > -1) || size_t(count) > stack.size()) {
                fault = true;
                break;
            }
            // Arguments move over top first, so the first pop returns the lowest one. In 4 1 3
            // callothersubr pop callsubr the 4 comes back and subroutine 4 runs.
            for (long i = 0; i < count; i++) {
                if (others.size() < maxStack) others.push_back(stack.back());
                stack.pop_back();
            }
            // 1 starts a flex, 2 records the current point after each move, 0 draws it; other
            // numbers only transfer their arguments.
            if (k == 1) {
                m_flexCount = 0;
            } else if (k == 2) {
                if (m_flexCount <= 6) {
                    m_flex[m_flexCount][0] = m_x, m_flex[m_flexCount][1] = m_y;
                    m_flexCount++;
                }
            } else if (k == 0) {
                // Point 0 is the flex's reference point and is not drawn; points 1 to 3 and 4 to 6
                // form the two curves.
                if (m_flexCount == 7) {
                    addSegment(m_flex[1][0], m_flex[1][1], m_flex[2][0], m_flex[2][1],
                               m_flex[3][0], m_flex[3][1]);
                    addSegment(m_flex[4][0], m_flex[4][1], m_flex[5][0], m_flex[5][1],
                               m_flex[6][0], m_flex[6][1]);
                }
                m_flexCount = 0;
            }
            break;
        }
        case 0x111: // pop
            clear = false;
            if (others.empty()) { fault = true; break; }
            push(others.back());
            others.pop_back();
            break;
        // The operands are dropped without use, as the moves of the flex have already carried the
        // current point along.
        case 0x121: // setcurrentpoint
            if (n < 2) fault = true;
            break;
        default: // undefined codes
            fault = true;
            break;
        }
        // After a fault the operands stay for the next operator: 5 rlineto 7 rlineto draws one
        // line by (5, 7).
        if (clear && !fault) stack.clear();
    }
    // A contour still open when the program ends or is cut short is kept as well.
    closeContour();
    return std::move(m_result);
}
