// Color: one colour everywhere (ZuiColor.h).
#include "ZuiColor.h"

#include <algorithm>

// Describes a flat image through its plugs and writes no pixels. Size and depth are normalised
// first, and the identity is named from the normalised values, so a width of -5 and one of 0 give
// the same name. The domain and the background pixel go out as pointers to members, so they
// outlive the call that computes them.
ZUI_DEFINE_NODE_CLASS(ZuiColor, "Color", ZuiIInput);

ZuiColor::ZuiColor() {
    addPlugs();
    ZuiIPlug* o = m_out;
    lockPlugs({o->cacheId(), o->width(), o->height(), o->bytes(), o->active(), o->dod(),
               o->oBuf(), o->bPixel()});
    o->width()->addDependency(getWidth());
    o->height()->addDependency(getHeight());
    o->bytes()->addDependency(getBytes());
    o->bPixel()->addDependencies({getRed(), getGreen(), getBlue(), getAlpha(), getDepth()});
    o->cacheId()->addDependencies({getWidth(), getHeight(), getBytes(), getRed(), getGreen(),
                                   getBlue(), getAlpha(), getDepth()});
    o->oBuf()->addDependencies({o->iBuf(), o->cacheId()});
}

ZuiColor::~ZuiColor() {}

int ZuiColor::eval(ZuiPlug* p) {
    ZuiIPlug* o = m_out;
    if (p == o->width()) {
        p->set(std::max(getWidth()->asInt(), 0));
    } else if (p == o->height()) {
        p->set(std::max(getHeight()->asInt(), 0));
    } else if (p == o->bytes()) {
        const int b = getBytes()->asInt();
        // Depth settles on 1, 2 or 4 bytes: 0 gives 1, 3 gives 2 and 7 gives 4.
        p->set(b < 2 ? 1 : b < 4 ? 2 : 4);
    } else if (p == o->active()) {
        p->set(0);
    } else if (p == o->dod()) {
        m_dod = ZuiIRect();
        p->set(static_cast<void*>(&m_dod));
    } else if (p == o->bPixel()) {
        // Alpha comes first here and red fourth, the reverse of the order of the colour plugs.
        m_bPixel = ZuiBPixel(getAlpha()->asFloat(), getBlue()->asFloat(), getGreen()->asFloat(),
                             getRed()->asFloat(), getDepth()->asFloat());
        p->set(static_cast<void*>(&m_bPixel));
    } else if (p == o->cacheId()) {
        const float r = getRed()->asFloat(), g = getGreen()->asFloat(), b = getBlue()->asFloat(),
                    a = getAlpha()->asFloat(), z = getDepth()->asFloat();
        // Depth counts as well: a black, transparent image with depth 0.5 is still named "Color".
        if (r == 0 && g == 0 && b == 0 && a == 0 && z == 0)
            p->set(makeIdentity("Black(%d,%d,%d)", o->getWidth(), o->getHeight(), o->getBytes()));
        else
            p->set(makeIdentity("Color(%d,%d,%d,%g,%g,%g,%g,%g)", o->getWidth(), o->getHeight(),
                                o->getBytes(), double(r), double(g), double(b), double(a),
                                double(z)));
    } else if (p == o->oBuf()) {
        // The request goes back as it came, with nothing written into it.
        p->set(o->iBuf()->asPtr());
    }
    return ZuiIInput::eval(p);
}
