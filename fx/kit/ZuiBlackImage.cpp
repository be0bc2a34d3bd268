// The empty image of a compositing node without an image to pass on (ZuiBlackImage.h).
#include "ZuiBlackImage.h"

#include "ZuiGlobals.h"
#include "ZuiMath.h"

namespace {

// The script's default width or height, scaled by a pixel unit, never below zero.
int scaledDefault(const char* key, float unit) {
    const int size = ZuiGlobals::ref(ZuiName(key), ZuiPlug::IntType, 1)->asInt();
    const int v = zuiCeilToInt(double(unit) * double(size));
    return v < 0 ? 0 : v;
}

} // namespace

void ZuiBlackImage::describe(ZuiIPlug* b, float xPixelUnit, float yPixelUnit) {
    const int w = scaledDefault("script.defaultWidth", xPixelUnit);
    const int h = scaledDefault("script.defaultHeight", yPixelUnit);
    b->width()->set(w);
    b->height()->set(h);
    b->bytes()->set(1);
    b->active()->set(0);
    b->dod()->set(static_cast<void*>(&m_nullRect));
    b->bPixel()->set(static_cast<void*>(&m_zeroPixel));
    b->bData()->set(static_cast<void*>(&m_bData));
    b->timeRange()->set(static_cast<void*>(&m_nullRange));
    // Named by its size from the defaults: every black image of a size is one image.
    b->cacheId()->set(ZuiFx::makeIdentity("Black(%d,%d,1)", w, h));
}
