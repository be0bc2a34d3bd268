// One input of the TrueType fuzz target, shared with the unit test that replays the kept
// inputs: the bytes read as a font file (its name, then the whole font), and every glyph of
// a font that loads drawn at a small size.
#pragma once

#include "ZuiGLContext.h"
#include "ZuiTrueType.h"

#include <cstddef>
#include <cstdint>
#include <vector>

inline void zuFuzzTrueType(const uint8_t* data, size_t size) {
    {
        ZuiTrueTypeFile f(data, size);
        ZuiTrueTypeLoader::fontName(f);
    }
    ZuiTrueTypeFile f(data, size);
    ZuiFont font;
    if (ZuiTrueTypeLoader::build(&font, f) != 0) return;
    std::vector<float> pixels(16 * 16 * 4);
    ZuiMSInfo info;
    info.base = pixels.data();
    info.width = info.height = 16;
    info.stride = 16 * 4;
    info.type = ZuiMSInfo::Float4;
    ZuiGLMemSurface surface(info);
    ZuiGLContext c;
    c.attachSurface(&surface);
    c.resetState();
    c.xglFontQuality(0);
    c.xglColor3f(1, 1, 1);
    c.xglScalef(12, 12, 1);
    for (unsigned i = 0; i < font.nChars && i < 512; i++) {
        const ZuiFontChar* g = font.chars[i];
        if (!g || !g->nOutlines) continue;
        c.xglBegin(XGL_BEZIER);
        for (unsigned k = 0; k < g->nOutlines; k++) {
            const ZuiOutline* o = g->outlines[k];
            for (unsigned p = 0; p < o->nPoints; p++)
                c.xglVertex2f(o->points[2 * p], o->points[2 * p + 1]);
            c.xglNextContour();
        }
        c.xglEnd();
    }
    for (int code = 0; code < 256; code++) font.glyphIndex(static_cast<unsigned char>(code));
}
