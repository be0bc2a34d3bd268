// Color and Black: one colour everywhere (ZuiColor.h).
#include "ZuiColor.h"

#include "ZuiMath.h"
#include "ZuiScript.h"

#include <algorithm>

// Produces an image of one uniform colour. The constructor declares which plugs each result
// depends on, and eval works out one result per call. The hidden _color plug is the hub: computing
// it refreshes m_color, from which the domain, channels, identity and pixels all follow. Code that
// uses m_color must therefore bring _color up to date first, directly or through the identity.
ZUI_DEFINE_NODE_CLASS(ZuiColor, "Color", ZuiIInput);

ZuiColor::ZuiColor() {
    addPlugs();
    setDefaultFrame(getWidth(), getHeight(), getBytes());

    ZuiIPlug* o = m_out;
    lockPlugs({o->cacheId(), o->width(), o->height(), o->bytes(), o->active(), o->dod(),
               o->oBuf()});
    // The output depth belongs here because the colour is quantised to it: a new depth can change
    // m_color even when the five values stay the same.
    getColorLoaded()->addDependencies(
        {getRed(), getGreen(), getBlue(), getAlpha(), getDepth(), o->bytes()});
    o->width()->addDependencies({getWidth(), m_settings->xPixelUnit()});
    o->height()->addDependencies({getHeight(), m_settings->yPixelUnit()});
    o->dod()->addDependencies({o->width(), o->height(), getColorLoaded()});
    o->cacheId()->addDependencies({o->width(), o->height(), o->bytes(), getColorLoaded()});
    o->active()->addDependency(getColorLoaded());
    o->bytes()->addDependency(getBytes());
    o->oBuf()->addDependencies({o->iBuf(), o->cacheId()});
}

ZuiColor::~ZuiColor() {}

// Depth counts too, so zero colour channels with a non-zero depth value are not black. Meaningful
// only once _color is up to date.
bool ZuiColor::isBlack() const {
    return m_color.a == m_bPixel.a && m_color.b == m_bPixel.b && m_color.g == m_bPixel.g &&
           m_color.r == m_bPixel.r && m_color.z == m_bPixel.z;
}

int ZuiColor::eval(ZuiPlug* p) {
    ZuiIPlug* o = m_out;
    if (p == getColorLoaded()) {
        m_color = ZuiBPixel(getAlpha()->asFloat(), getBlue()->asFloat(), getGreen()->asFloat(),
                            getRed()->asFloat(), getDepth()->asFloat());
        m_color.quantize(o->getBytes());
        p->set(1);
    } else if (p == o->width()) {
        // A width of 100 at a pixel unit of 0.5 gives 50; a negative product gives 0.
        const double w = double(getWidth()->asInt()) * m_settings->xPixelUnit()->asFloat();
        p->set(std::max(0, zuiRoundToInt(w)));
    } else if (p == o->height()) {
        const double h = double(getHeight()->asInt()) * m_settings->yPixelUnit()->asFloat();
        p->set(std::max(0, zuiRoundToInt(h)));
    } else if (p == o->bytes()) {
        const int b = getBytes()->asInt();
        // Other values snap to a supported depth: 0 gives 1, 3 gives 2, 5 gives 4.
        p->set(b <= 1 ? 1 : b <= 3 ? 2 : 4);
    } else if (p == o->dod()) {
        // Read for its side effect: isBlack() compares m_color, which this refreshes.
        getColorLoaded()->asVoid();
        m_dod = isBlack() ? ZuiIRect() : ZuiIRect(0, 0, o->getWidth(), o->getHeight());
        p->set(static_cast<void*>(&m_dod));
    } else if (p == o->active()) {
        getColorLoaded()->asVoid();
        int active = 0;
        const ZuiBPixel& c = m_color;
        // A grey such as 0.5, 0.5, 0.5 is declared as green alone; 0.5, 0.5, 0.2 needs all three.
        if (c.r != m_bPixel.r || c.g != m_bPixel.g || c.b != m_bPixel.b)
            active |= c.r == c.g && c.g == c.b ? ZuiIBuf::Green : ZuiIBuf::RGB;
        if (c.a != m_bPixel.a) active |= ZuiIBuf::Alpha;
        if (c.z != m_bPixel.z) active |= ZuiIBuf::Depth;
        p->set(active);
    } else if (p == o->cacheId()) {
        // Ten significant digits in the name below are enough to tell two different float values
        // apart.
        getColorLoaded()->asVoid();
        if (isBlack())
            // Named by the image's size and depth as computed; a black image by its size alone,
            // whatever made it.
            p->set(makeIdentity("Black(%d,%d,%d)", o->getWidth(), o->getHeight(), o->getBytes()));
        else
            p->set(makeIdentity("%s(%d,%d,%d,%.10g,%.10g,%.10g,%.10g,%.10g)",
                                thisClassName().text(), o->getWidth(), o->getHeight(),
                                o->getBytes(), double(m_color.r), double(m_color.g),
                                double(m_color.b), double(m_color.a), double(m_color.z)));
    } else if (p == o->oBuf()) {
        // Refreshes m_color through _color before the fill reads it.
        o->cacheId()->asVoid();
        ZuiIBuf* buf = static_cast<ZuiIBuf*>(o->iBuf()->asPtr());
        const int mask = o->getMask();
        // With no buffer or no channels requested nothing is filled, and the pointer is still
        // handed on.
        if (buf && mask) {
            const ZuiIRect roi = o->getRoi();
            // Columns come from the region asked for, rows from the strip held: firstRow 16 with
            // rowCount 8 fills rows 16 to 23.
            const ZuiIRect rect(roi.x1, buf->firstRow, roi.x2, buf->firstRow + buf->rowCount);
            const int bytes = o->getBytes();
            const ZuiBPixel color = m_color;
            zuiForkStrip(*buf, rect, bytes, [&](ZuiIBuf& share, const ZuiIRect& r) {
                share.fill(r.width(), bytes, color, mask);
            });
        }
        p->set(static_cast<void*>(buf));
    }
    return ZuiIInput::eval(p);
}

// The colour plugs keep their "0" defaults, so isBlack() holds.
extern "C" ZuiIPlug* Black(const char* width, const char* height, const char* bytes) {
    return ZuiFx::create<ZuiColor>({}, {width, height, bytes});
}

ZUI_CREATOR(Color, ZuiColor, ZUI_COLOR_PLUGS)
