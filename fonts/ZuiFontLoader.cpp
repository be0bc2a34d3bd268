// The font registry (ZuiFontLoader.h).
#include "ZuiFontLoader.h"

#include "ZuiFile.h"
#include "ZuiSys.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Process-wide state. Loaders register during the library's static initialisation, so the
// state lives in function statics, made on first use whatever the order of initialisation.
struct Registry {
    ZuiFontLoader* loaders = nullptr; // newest first
    // Owned here. Sorted by the address of the name's text once locateFonts has run, which
    // findFont's binary search relies on.
    std::vector<ZuiFont*> fonts;
    std::vector<ZuiName> names; // every font name located, sorted byte-wise
    ZuiName path;
    bool pathMade = false;
    bool located = false;
    // Goes up whenever located fonts are discarded; a changed value means that font pointers
    // obtained earlier are dead.
    unsigned generation = 0;
};

Registry& registry() {
    static Registry* r = new Registry; // never destroyed: loaders unregister at unload
    return *r;
}

} // namespace

ZuiFontLoader::ZuiFontLoader() {
    // Drops fonts found without this loader, so that the next look-up scans again and offers it
    // every file.
    discard();
    Registry& r = registry();
    m_next = r.loaders;
    r.loaders = this;
}

ZuiFontLoader::~ZuiFontLoader() {
    // Must come before unlinking: located fonts may hold this loader in their loader field, and
    // findFont would call through it.
    discard();
    Registry& r = registry();
    // Walks the links rather than the loaders, so removing the head needs no special case.
    for (ZuiFontLoader** l = &r.loaders; *l; l = &(*l)->m_next)
        if (*l == this) {
            *l = m_next;
            break;
        }
}

void ZuiFontLoader::discard() {
    Registry& r = registry();
    // Without a finished or started scan there is nothing to delete, and the generation stays as
    // it is.
    if (!r.located) return;
    r.located = false;
    for (ZuiFont* f : r.fonts) delete f;
    r.fonts.clear();
    r.names.clear();
    r.generation++;
}

unsigned ZuiFontLoader::generation() {
    return registry().generation;
}

void ZuiFontLoader::resetFontPath() {
    Registry& r = registry();
    // The located fonts came from the old path, so they go with it; the next getFontPath builds
    // the path afresh and reads the environment again.
    discard();
    r.pathMade = false;
    r.path = ZuiName();
}

ZuiName ZuiFontLoader::getFontPath() {
    Registry& r = registry();
    if (!r.pathMade) {
        const char* install = ZuiSys::installPath();
        std::string p = std::string(install ? install : "") + "fonts;";
        p += std::string(ZuiSys::userFilesPath().text()) + "fonts;";
        if (const char* extra = std::getenv("ZU_FONT_PATH")) p += extra;
        p += ";/usr/lib/X11/fonts/Type1;/usr/lib/DPS/AFM";
        r.path = ZuiName(p.c_str());
        r.pathMade = true;
    }
    return r.path;
}

// Strips the folder, then a trailing run of letters if a dot stands before it. "/x/Times.pfb"
// gives "Times"; "a.pf2" stays whole because it ends in a digit, and "Times" because it has no
// dot.
ZuiName ZuiFontLoader::baseNameOf(const char* path) {
    const char* start = path;
    for (const char* c = path; *c; c++)
        if (*c == '/' || *c == '\\') start = c + 1;
    size_t n = std::strlen(start);
    size_t end = n;
    while (end > 0 && std::isalpha(static_cast<unsigned char>(start[end - 1]))) end--;
    if (end < n && end > 0 && start[end - 1] == '.') n = end - 1;
    return ZuiName::getString(start, unsigned(n));
}

int ZuiFontLoader::enumFontDir(void*, const char* path) {
    Registry& r = registry();
    ZuiFont* f = new ZuiFont;
    f->fileName = ZuiName(path);
    // The newest loader is asked first, and the first one to set the font's name claims the file.
    for (ZuiFontLoader* l = r.loaders; l; l = l->m_next) {
        l->isFont(f);
        if (!f->name.isNull()) {
            f->loader = l;
            break;
        }
    }
    if (f->name.isNull()) {
        delete f;
        return 0;
    }
    f->baseName = baseNameOf(path);
    // The position in discovery order, kept so that locateFonts can still tell which of two equal
    // names came first after sorting.
    f->ordinal = int(r.fonts.size());
    r.fonts.push_back(f);
    return 0;
}

void ZuiFontLoader::locateFonts() {
    Registry& r = registry();
    if (r.located) return;
    r.located = true;
    ZuiFile::enumDirectory(getFontPath().text(), enumFontDir, nullptr, 0);
    // By name handle, then by the order found; of equal names the first found stays.
    std::sort(r.fonts.begin(), r.fonts.end(), [](const ZuiFont* a, const ZuiFont* b) {
        // Compares addresses, not spelling: cheap, and enough to bring equal names together, but
        // the order is not alphabetical.
        uintptr_t ka = uintptr_t(a->name.text()), kb = uintptr_t(b->name.text());
        return ka != kb ? ka < kb : a->ordinal < b->ordinal;
    });
    std::vector<ZuiFont*> unique;
    for (ZuiFont* f : r.fonts) {
        // Sorting put duplicates side by side with the lowest ordinal in front, so comparing with
        // the last one kept is enough.
        if (!unique.empty() && unique.back()->name == f->name)
            delete f;
        else
            unique.push_back(f);
    }
    r.fonts.swap(unique);
    // The names are taken now: a font that later fails to load stays listed.
    for (ZuiFont* f : r.fonts) r.names.push_back(f->name);
    std::sort(r.names.begin(), r.names.end(), [](const ZuiName& a, const ZuiName& b) {
        return std::strcmp(a.text(), b.text()) < 0;
    });
}

// A non-zero result from the callback stops the walk and its index is returned; a full walk
// returns the font count. Fonts come in handle order, unlike the sorted fontList.
int ZuiFontLoader::enumFonts(void* data, int (*callback)(void*, const ZuiName&)) {
    locateFonts();
    const std::vector<ZuiFont*>& fonts = registry().fonts;
    for (size_t i = 0; i < fonts.size(); i++)
        if (callback(data, fonts[i]->name)) return int(i);
    return int(fonts.size());
}

ZuiName ZuiFontLoader::fontList() {
    locateFonts();
    ZuiName all;
    for (const ZuiName& n : registry().names) all = all.addSep(n, '|');
    return all;
}

ZuiFont* ZuiFontLoader::findFont(const ZuiName& name) {
    Registry& r = registry();
    locateFonts();
    std::vector<ZuiFont*>& fonts = r.fonts;
    const uintptr_t key = uintptr_t(name.text());
    // Must use the same key as the sort in locateFonts.
    auto at = std::lower_bound(fonts.begin(), fonts.end(), key, [](const ZuiFont* f, uintptr_t k) {
        return uintptr_t(f->name.text()) < k;
    });
    ZuiFont* font = at != fonts.end() && (*at)->name == name ? *at : nullptr;
    if (!font && !name.isNull()) {
        // No font has that exact name, so the file's base name is tried, ignoring case: "times"
        // can find a font from Times.pfb. With several matches the first in handle order wins.
        const ZuiName folded = name.lowerCase();
        for (ZuiFont* f : fonts)
            if (f->baseName.lowerCase() == folded) {
                font = f;
                break;
            }
    }
    if (!font) return nullptr;
    if (font->isLoaded()) return font;
    // Glyphs are read only when a font is first asked for; locating it filled in just the names
    // and the loader.
    if (font->loader) font->loader->loadFont(font);
    if (font->isLoaded()) return font;
    // A font that fails to load is removed, so later look-ups do not try it again until the fonts
    // are located anew. Erasing keeps the rest in sorted order.
    fonts.erase(std::find(fonts.begin(), fonts.end(), font));
    delete font;
    return nullptr;
}
