// Text layout and drawing of the rasteriser context (ZuiGLContext.h).
#include "ZuiGLContext.h"

#include "ZuiFontLoader.h"
#include "ZuiSys.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

// Lays out strings from a pen position, a font matrix and spacing settings kept in the context,
// and turns glyph outlines into Bezier primitives, so text is filled the way other shapes are. A
// font has to be chosen first; without one, strings draw nothing and measure 0. Measuring and
// drawing share one advance calculation, so aligned lines land where their measured width says.
// The pen stays where a string ends, and a following string continues there.
void ZuiGLContext::resetText() {
    m_font = nullptr;
    m_fontName = ZuiName();
    m_fontMatrix = ZuiGLMatrix::identity;
    m_alignment = 0;
    m_leading = 1;
    m_kerning = 0;
    m_curveTolerance = 0.001f;
    m_textX = m_textY = m_lineStartX = 0;
}

// After a rebuild the old pointer dangles, so the text calls fetch the font here instead of using
// m_font directly. If the name is no longer found, m_font turns null and stays so until xglFont is
// called.
ZuiFont* ZuiGLContext::getFont() {
    // A rebuilt registry destroyed the fonts it had: look the name up again.
    if (m_font && m_fontGeneration != ZuiFontLoader::generation()) {
        m_font = ZuiFont::findFont(m_fontName);
        m_fontGeneration = ZuiFontLoader::generation();
    }
    return m_font;
}

int ZuiGLContext::xglFont(const char* name, float xSize, float ySize) {
    if (!outside("xglFont")) return -1;
    m_fontName = ZuiName(name ? name : "");
    m_font = ZuiFont::findFont(m_fontName);
    m_fontGeneration = ZuiFontLoader::generation();
    // Starting from the identity keeps the sizes of successive calls from multiplying. m[0] is
    // then the x size and m[5] the y size, which the measuring code reads directly.
    m_fontMatrix = ZuiGLMatrix::identity;
    m_fontMatrix.scale(xSize, ySize, 1);
    if (!m_font) {
        ZuiSys::error("%E%s: unknown font %s\n", "xglFont", m_fontName.text());
        return -1;
    }
    return 0;
}

int ZuiGLContext::xglFontAlignment(unsigned bits) {
    if (!outside("xglFontAlignment")) return -1;
    m_alignment = bits;
    return 0;
}

int ZuiGLContext::xglFontLeading(float leading) {
    if (!outside("xglFontLeading")) return -1;
    m_leading = leading;
    return 0;
}

int ZuiGLContext::xglFontKerning(float kerning) {
    if (!outside("xglFontKerning")) return -1;
    // Given in thousandths of the x size: 50 becomes 0.05, which at x size 20 widens an advance by
    // 1.
    m_kerning = kerning / 1000.0f;
    return 0;
}

int ZuiGLContext::xglFontQuality(float quality) {
    if (!outside("xglFontQuality")) return -1;
    const float q = std::min(1.0f, std::max(0.0f, quality));
    // Quality 0, 0.5 and 1 give tolerances of 0.1, 0.01 and 0.001.
    m_curveTolerance = float(std::pow(10.0, -(1.0 + 2.0 * q)));
    return 0;
}

int ZuiGLContext::xglCMove2f(float x, float y) {
    if (!outside("xglCMove2f")) return -1;
    m_textX = m_lineStartX = x;
    m_textY = y;
    return 0;
}

float ZuiGLContext::advanceOf(const ZuiFont* font, const char* text, size_t i, size_t n) const {
    const ZuiFontChar* g = font->glyph(font->glyphIndex(static_cast<unsigned char>(text[i])));
    if (!g) return 0;
    float advance = g->advance;
    // The last character has no pair kern, but m_kerning is still added after it.
    if (i + 1 < n && g->nKerns) {
        const int next = font->glyphIndex(static_cast<unsigned char>(text[i + 1]));
        if (next >= 0) advance += g->kernBefore(next);
    }
    return (advance + m_kerning) * m_fontMatrix.m[0];
}

float ZuiGLContext::xglStringWidth(const char* text) {
    const ZuiFont* font = getFont();
    if (!font || !text || !*text) return 0;
    const size_t n = std::strlen(text);
    float widest = 0, line = 0;
    for (size_t i = 0; i < n; i++) {
        if (text[i] == '\n') {
            widest = std::max(widest, line);
            line = 0;
            continue;
        }
        line += advanceOf(font, text, i, n);
    }
    return std::max(widest, line);
}

float ZuiGLContext::xglStringHeight(const char* text) {
    if (!getFont() || !text || !*text) return 0;
    const float breaks = float(std::count(text, text + std::strlen(text), '\n'));
    // Three lines with leading 1.5 at y size 10 give (1 + 1.5 * 2) * 10 = 40.
    return (1 + m_leading * breaks) * m_fontMatrix.m[5];
}

void ZuiGLContext::drawLine(const ZuiFont* font, const char* text, size_t n) {
    const float ySize = m_fontMatrix.m[5];
    for (size_t i = 0; i < n; i++) {
        if (text[i] == '\n') {
            m_textY -= m_leading * ySize;
            m_textX = m_lineStartX;
            continue;
        }
        const ZuiFontChar* g = font->glyph(font->glyphIndex(static_cast<unsigned char>(text[i])));
        if (!g) continue;
        // A glyph without outlines, such as a blank, opens no primitive and just moves the pen.
        if (g->nOutlines) {
            xglBegin(XGL_BEZIER);
            for (unsigned k = 0; k < g->nOutlines; k++) {
                const ZuiOutline* o = g->outlines[k];
                for (unsigned p = 0; p < o->nPoints; p++) {
                    ZuiV3<float> v;
                    m_fontMatrix.xForm(v, ZuiV2<float>{o->points[2 * p], o->points[2 * p + 1]});
                    addVertex(v.x + m_textX, v.y + m_textY, v.z);
                }
                closeContour("xglNextContour");
            }
            xglEnd();
        }
        m_textX += advanceOf(font, text, i, n);
    }
}

int ZuiGLContext::xglString(const char* text) {
    if (!outside("xglString")) return -1;
    const ZuiFont* font = getFont();
    if (!font || !text || !*text) return 0;
    const float ySize = m_fontMatrix.m[5];
    const size_t n = std::strlen(text);
    // For a block 40 high at y size 10, bottom raises the first baseline by 30 and the vertical
    // centre by 10.
    if (m_alignment & XGL_ALIGN_TOP)
        m_textY -= ySize;
    else if (m_alignment & XGL_ALIGN_BOTTOM)
        m_textY += xglStringHeight(text) - ySize;
    else if (m_alignment & XGL_ALIGN_VCENTER)
        m_textY += xglStringHeight(text) / 2 - ySize;
    // Here drawLine breaks the lines itself, returning to m_lineStartX, which can differ from the
    // x where this string starts.
    if (!(m_alignment & (XGL_ALIGN_CENTER | XGL_ALIGN_RIGHT))) {
        drawLine(font, text, n);
        return 0;
    }
    // Line by line, each placed by its own width about the x where the string starts.
    const unsigned saved = m_alignment;
    m_alignment = 0;
    const float x0 = m_textX;
    for (size_t from = 0; from < n;) {
        const char* end = static_cast<const char*>(std::memchr(text + from, '\n', n - from));
        const size_t to = end ? size_t(end - text) : n;
        // The copy leaves out the newline, so drawLine makes no break and the step down happens
        // below, for empty lines too.
        const std::string line(text + from, to - from);
        const float w = xglStringWidth(line.c_str());
        // With x0 100 and a width of 30, a right-aligned line starts at 70 and a centred one at
        // 85.
        m_textX = (saved & XGL_ALIGN_RIGHT) ? x0 - w : x0 - w / 2;
        drawLine(font, line.c_str(), line.size());
        if (end) m_textY -= m_leading * ySize;
        from = to + (end ? 1 : 0);
    }
    m_alignment = saved;
    return 0;
}
