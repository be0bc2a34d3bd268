// The outline font model: every font the rasteriser draws text with is held in one shape,
// whatever its file format. A ZuiFont has a table of glyphs (ZuiFontChar), each a list of
// closed contours (ZuiOutline) of cubic Bezier segments with its metrics and kerning pairs,
// and an 8-bit character map. Lengths are in em units (1 is the font size), y upward.
//
// The font loaders (ZuiFontLoader.h) find font files along the font path and fill these
// records; findFont and fontList are the entry points through which the rest of the system
// finds fonts. A font owns its glyphs and map, a glyph its outlines and kerning list, an
// outline its points; the arrays handed to the constructors and setters are copied.
#pragma once

#include "ZuiName.h"
#include "ZuiPAlloc.h"

class ZuiFontLoader;

// One closed contour: a start point, then three points per cubic segment (two controls, the
// end), as x, y pairs.
class ZuiOutline {
    ZUI_DECLARE_POOL
public:
    // From n floats: n / 2 points (an odd last float is ignored); fewer than 2, or a null
    // array, make an empty contour.
    ZuiOutline(const float* points, unsigned n);
    ~ZuiOutline();
    ZuiOutline(const ZuiOutline&) = delete;
    ZuiOutline& operator=(const ZuiOutline&) = delete;

    unsigned nPoints = 0;
    float* points = nullptr;
};

// One glyph.
class ZuiFontChar {
    ZUI_DECLARE_POOL
public:
    // Takes over the outlines of the array (the array itself is copied).
    ZuiFontChar(const ZuiName& name, ZuiOutline** outlines, unsigned n, float sideBearingX,
                float sideBearingY, float advance);
    ~ZuiFontChar();
    ZuiFontChar(const ZuiFontChar&) = delete;
    ZuiFontChar& operator=(const ZuiFontChar&) = delete;

    // Replaces the kerning list by a copy of n ints (pairs of glyph index and amount in
    // thousandths of an em); a null array or n 0 changes nothing.
    void setKerns(const int* kerns, unsigned n);
    // The kerning before the glyph of index next, in em: the first pair naming it, else 0.
    float kernBefore(int next) const;

    ZuiName name;
    float sideBearingX, sideBearingY;
    float advance;
    unsigned nOutlines = 0;
    ZuiOutline** outlines = nullptr;
    unsigned nKerns = 0; // ints, two per pair
    int* kerns = nullptr;
};

class ZuiFont {
public:
    ZuiFont();
    virtual ~ZuiFont();
    ZuiFont(const ZuiFont&) = delete;
    ZuiFont& operator=(const ZuiFont&) = delete;

    // Takes over the glyphs of the array (copied) and copies a map of 256 indices; map
    // entries that name no glyph of the table become -1. Called once, by the loader.
    void defineChars(ZuiFontChar** chars, unsigned n, const int* encoding);
    bool isLoaded() const { return chars != nullptr; }

    // The glyph index of a character code (the map's entry, or the code itself without a
    // map), and the glyph of an index; -1 and null for none.
    int glyphIndex(unsigned char c) const;
    const ZuiFontChar* glyph(int index) const;

    // The font of a name, loaded on first use, or null; the names of all fonts, sorted and
    // joined by "|" (ZuiFontLoader.h).
    static ZuiFont* findFont(const ZuiName& name);
    static ZuiName fontList();

    int ordinal = 0;
    ZuiName name;     // null: not a font
    ZuiName fileName;
    ZuiName baseName; // file name without folder and letter extension
    ZuiFontLoader* loader = nullptr;
    unsigned nChars = 0;
    ZuiFontChar** chars = nullptr; // entries may be null
    int* encoding = nullptr;       // 256 entries, or null
};
