// The outline font model (ZuiFont.h).
#include "ZuiFont.h"

#include "ZuiFontLoader.h"
#include "ZuiMemPool.h"

#include <cstring>

// Stores glyph outlines, metrics and kerning in pool memory and answers look-ups on them. The
// constructors and setters copy the arrays they are given, but the objects those arrays point to
// change owner, so deleting a font deletes its glyphs and, through them, their outlines. Name
// look-ups are passed on to the loader registry.
ZUI_DEFINE_POOL(ZuiOutline, 256, 0);
ZUI_DEFINE_POOL(ZuiFontChar, 256, 0);

namespace {

// Copies raw bytes, so T must be trivially copyable; for an array of pointers only the pointers
// are duplicated. The result goes back through p_free, not delete.
template <class T> T* copyOf(const T* from, size_t n) {
    T* to = static_cast<T*>(ZuiMemPool::p_malloc(sizeof(T) * n));
    std::memcpy(to, from, sizeof(T) * n);
    return to;
}

} // namespace

ZuiOutline::ZuiOutline(const float* p, unsigned n) {
    if (!p || n < 2) return;
    // The odd float is dropped here: n = 7 gives 3 points, and 6 floats are copied.
    nPoints = n / 2;
    points = copyOf(p, size_t(nPoints) * 2);
}

ZuiOutline::~ZuiOutline() {
    if (points) ZuiMemPool::p_free(points);
}

ZuiFontChar::ZuiFontChar(const ZuiName& n, ZuiOutline** o, unsigned count, float sbx, float sby,
                         float adv)
    : name(n), sideBearingX(sbx), sideBearingY(sby), advance(adv) {
    if (!o || count == 0) return;
    nOutlines = count;
    outlines = copyOf(o, count);
}

ZuiFontChar::~ZuiFontChar() {
    for (unsigned i = 0; i < nOutlines; i++) delete outlines[i];
    if (outlines) ZuiMemPool::p_free(outlines);
    if (kerns) ZuiMemPool::p_free(kerns);
}

void ZuiFontChar::setKerns(const int* k, unsigned n) {
    if (!k || n == 0) return;
    if (kerns) ZuiMemPool::p_free(kerns);
    kerns = copyOf(k, n);
    nKerns = n;
}

float ZuiFontChar::kernBefore(int next) const {
    // Testing i + 1 skips an unpaired last int. A pair 36, -80 gives -0.08 for next = 36.
    for (unsigned i = 0; i + 1 < nKerns; i += 2)
        if (kerns[i] == next) return float(kerns[i + 1]) / 1000.0f;
    return 0;
}

ZuiFont::ZuiFont() {}

ZuiFont::~ZuiFont() {
    for (unsigned i = 0; i < nChars; i++) delete chars[i];
    if (chars) ZuiMemPool::p_free(chars);
    if (encoding) ZuiMemPool::p_free(encoding);
}

void ZuiFont::defineChars(ZuiFontChar** c, unsigned n, const int* map) {
    if (c && n > 0) {
        chars = copyOf(c, n);
        nChars = n;
    }
    if (map) {
        encoding = copyOf(map, 256);
        // Needs nChars already set, since entries are checked against it.
        for (int i = 0; i < 256; i++)
            if (encoding[i] < 0 || unsigned(encoding[i]) >= nChars) encoding[i] = -1;
    }
}

int ZuiFont::glyphIndex(unsigned char c) const {
    int i = encoding ? encoding[c] : int(c);
    return i >= 0 && unsigned(i) < nChars && chars[i] ? i : -1;
}

const ZuiFontChar* ZuiFont::glyph(int index) const {
    return index >= 0 && unsigned(index) < nChars ? chars[index] : nullptr;
}

ZuiFont* ZuiFont::findFont(const ZuiName& n) {
    return ZuiFontLoader::findFont(n);
}

ZuiName ZuiFont::fontList() {
    return ZuiFontLoader::fontList();
}
