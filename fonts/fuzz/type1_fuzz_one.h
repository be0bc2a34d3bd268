// One input of the Type 1 fuzz targets, shared with the unit test that replays the kept
// inputs: the bytes as a .pfa text, as a .pfb file, or as an AFM text read into a small font.
#pragma once

#include "ZuiMemPool.h"
#include "ZuiType1.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

// The bytes as the text of a font (copied: the loader decrypts in place).
inline void zuFuzzType1Text(const uint8_t* data, size_t size) {
    ZuiType1Loader::fullName(reinterpret_cast<const char*>(data), size < 4096 ? size : 4096);
    std::string text(reinterpret_cast<const char*>(data), size);
    ZuiFont font;
    font.name = ZuiName("Fuzz");
    ZuiType1Loader::loadText(&font, &text[0], text.size());
}

// The bytes as a segmented file, and its text as a font.
inline void zuFuzzType1Segments(const uint8_t* data, size_t size) {
    unsigned n = 0;
    char* text = ZuiType1Loader::segmentsToText(data, size, n);
    if (!text) return;
    ZuiFont font;
    font.name = ZuiName("Fuzz");
    ZuiType1Loader::loadText(&font, text, n);
    ZuiMemPool::t_free(text);
}

// The bytes as an AFM text, its pairs read into a font of the glyphs A, B, V and W.
inline void zuFuzzAfm(const uint8_t* data, size_t size) {
    // Unencrypted programs (lenIV -1) of "0 600 hsbw endchar".
    static const char font[] = "/FullName (F) def /lenIV -1 def\n"
                               "/CharStrings 4 dict dup begin\n"
                               "/A 5 RD \x8b\xf8\xec\x0d\x0e ND\n"
                               "/B 5 RD \x8b\xf8\xec\x0d\x0e ND\n"
                               "/V 5 RD \x8b\xf8\xec\x0d\x0e ND\n"
                               "/W 5 RD \x8b\xf8\xec\x0d\x0e ND\nend\n";
    std::string text(font);
    ZuiFont f;
    f.name = ZuiName("Fuzz");
    ZuiType1Loader::loadText(&f, &text[0], text.size());
    const std::string afm(reinterpret_cast<const char*>(data), size); // NUL-terminated
    ZuiType1Loader::readKerning(&f, afm.c_str());
}
