// The font registry: every outline font file on the font search path, found by its name or
// by its file's base name, and loaded the first time it is asked for. File formats are
// handled by loaders, objects of classes derived from ZuiFontLoader that register themselves
// when constructed (the library's TrueType and Type 1 loaders are static objects, so they
// are registered before any look-up); the newest loader is asked first.
//
// The search path is the install directory's "fonts", the user files directory's "fonts",
// the directories of ZU_FONT_PATH, then the system's Type 1 and metrics folders. The
// directories are listed on the first look-up; of several files of one font name the one
// found first stays. Constructing or destroying a loader discards every font, so that the
// next look-up lists the directories again: a font pointer kept across that is stale, and
// its holders look the font up again by name when generation() has changed.
//
// The registry is used by one thread at a time (the thread that evaluates the node graph);
// it takes no lock.
#pragma once

#include "ZuiFont.h"
#include "ZuiName.h"

class ZuiFontLoader {
public:
    ZuiFontLoader();
    virtual ~ZuiFontLoader();
    ZuiFontLoader(const ZuiFontLoader&) = delete;
    ZuiFontLoader& operator=(const ZuiFontLoader&) = delete;

    // Sets the font's name when its file is a font of this loader's kind; 0 then, else -1.
    virtual int isFont(ZuiFont* font) = 0;
    // Builds the font's glyphs (ZuiFont::defineChars); 0 when it has glyphs afterwards.
    virtual int loadFont(ZuiFont* font) = 0;

    // The font search path, built on first use.
    static ZuiName getFontPath();
    // Lists the font directories, once (until the next discard).
    static void locateFonts();
    // The listing's callback for one entry; always 0, so that the listing goes on.
    static int enumFontDir(void* data, const char* path);
    // Calls back with each font's name in list order until a call answers non-zero; the
    // index at which it stopped (the number of fonts when none stopped it).
    static int enumFonts(void* data, int (*callback)(void* data, const ZuiName& name));
    // Every font name, sorted byte-wise and joined by "|"; the null name without fonts.
    static ZuiName fontList();
    // The font of a name (exact), else the first whose base name matches without regard to
    // case; loaded, or null. A font that fails to load is dropped, and stays listed.
    static ZuiFont* findFont(const ZuiName& name);

    // A number that changes whenever the fonts are discarded.
    static unsigned generation();
    // Forgets the search path (and the fonts found on it), so that the next look-up builds
    // it again from the environment.
    static void resetFontPath();

    // The part of a path after its last '/' or '\' without a trailing '.' and letters.
    static ZuiName baseNameOf(const char* path);

private:
    static void discard();

    ZuiFontLoader* m_next = nullptr;
};
