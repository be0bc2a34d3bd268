// The row arithmetic of strip views: narrowing a strip to a rectangle, and filling what lies
// outside a rectangle.
#include "ZuiStrip.h"

namespace {

int clamp(int v, int lo, int hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

} // namespace

void ZuiStrip::narrow(ZuiIBuf& b, ZuiIRect& r, const ZuiIRect& keep, int size, int channels) {
    // Each edge of `keep` clamped to the strip, the far edge never before the near one: an
    // empty answer stays inside the strip, where the rectangle's edges fall.
    const int x1 = clamp(keep.x1, r.x1, r.x2 > r.x1 ? r.x2 : r.x1);
    const int x2 = clamp(keep.x2, x1, r.x2 > x1 ? r.x2 : x1);
    const int y1 = clamp(keep.y1, r.y1, r.y2 > r.y1 ? r.y2 : r.y1);
    const int y2 = clamp(keep.y2, y1, r.y2 > y1 ? r.y2 : y1);
    // In 64 bits: a row of a few hundred million pixels has more channel elements than an
    // int holds.
    const ptrdiff_t w = ptrdiff_t(r.x2) - r.x1, dx = ptrdiff_t(x1) - r.x1,
                    dy = ptrdiff_t(y1) - r.y1, cut = w - (ptrdiff_t(x2) - x1);
    if (b.colorPtr)
        b.colorPtr = static_cast<char*>(b.colorPtr) +
                     ((w * channels + b.colorSkip) * dy + dx * channels) * ptrdiff_t(size);
    if (b.depthPtr) b.depthPtr += (w + b.depthSkip) * dy + dx;
    b.colorSkip += cut * channels;
    b.depthSkip += cut;
    b.firstRow += dy;
    b.rowCount = y2 - y1;
    r = ZuiIRect(x1, y1, x2, y2);
}

int ZuiStrip::fillOutside(const ZuiIRect& keep, const ZuiBPixel& p, int mask) const {
    if (!zuiIsDepth(bytes)) return -1;
    const ZuiStrip in = sub(keep);
    rows(rect.y1, in.rect.y1).fill(p, mask);
    rows(in.rect.y2, rect.y2).fill(p, mask);
    const ZuiStrip middle = rows(in.rect.y1, in.rect.y2);
    middle.columns(rect.x1, in.rect.x1).fill(p, mask);
    middle.columns(in.rect.x2, rect.x2).fill(p, mask);
    return 0;
}
