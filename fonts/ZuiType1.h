// The Type 1 font loaders: ZuiType1ALoader reads the ASCII form (suffix "pfa"),
// ZuiType1BLoader the segmented binary form (suffix "pfb", turned into the ASCII form first).
// A file is recognised by the full name in its first 4096 bytes. At first use the loader
// parses the clear part and the eexec-encrypted private part with a small tokenizer
// (encoding, font matrix, lenIV, subroutines, glyph programs), runs every glyph program
// through the charstring interpreter (ZuiType1Charstring.h) and takes the kerning pairs of
// the font's AFM file, found beside it along the font path.
//
// Font files are untrusted input: every entry's bytes are checked against the text before
// they are decrypted or read, encoding codes stay below 256, and a negative lenIV marks
// programs that are not encrypted.
#pragma once

#include "ZuiFontLoader.h"

#include <cstddef>

class ZuiType1Loader : public ZuiFontLoader {
public:
    // Adobe StandardEncoding and the Windows code-page names by character code (".notdef"
    // where a table has no glyph).
    static const char* const stdEncodingTable[256];
    static const char* const winEncodingTable[256];

    // Sets the font's name from the full name in the file's first 4096 bytes.
    int isFont(ZuiFont* font) override;
    // Reads the font: glyphs, encoding and the AFM file's kerning pairs.
    int loadFont(ZuiFont* font) override;
    // The file as text (NUL-terminated, temporary pool) and its length; null and 0 when it
    // cannot be read.
    virtual char* loadFontFile(const ZuiName& path, unsigned& n);

    // The full name of a file's first bytes, or the null name.
    static ZuiName fullName(const char* bytes, size_t n);
    // The ASCII form of a segmented file (temporary pool, NUL-terminated), or null after a
    // message; n is its length.
    static char* segmentsToText(const unsigned char* bytes, size_t size, unsigned& n);
    // Builds the font from its text (decrypted in place; text[n] must be a NUL), without the
    // kerning: 0 when it has glyphs.
    static int loadText(ZuiFont* font, char* text, size_t n);
    // Reads the kerning pairs of an AFM text into the font's glyphs.
    static void readKerning(ZuiFont* font, const char* afm);
};

class ZuiType1ALoader : public ZuiType1Loader {
public:
    int isFont(ZuiFont* font) override;
};

class ZuiType1BLoader : public ZuiType1Loader {
public:
    int isFont(ZuiFont* font) override;
    char* loadFontFile(const ZuiName& path, unsigned& n) override;
};
