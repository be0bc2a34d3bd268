// The matte multiply (premultiply): red, green and blue of every pixel multiplied by its
// alpha, in place in the caller's strip, split over the worker pool; the background pixel is
// multiplied the same way and then held to the image's depth. Where alpha is 0 the colour
// becomes 0, or keeps its value with "ignoreZero" set.
//
// An image without alpha is multiplied by its background alpha, which every pixel has: it
// passes through when that is 1 (or 0 with "ignoreZero" set), and loses its colour when it
// is 0. An image of alpha alone gets its colour from its background pixel, times alpha: grey
// when the background colour is grey, nothing when that grey is 0. An image left without any
// channel has an empty domain.
//
// At 8 and 16 bits the product c * (a / full scale) is rounded to single precision, then to
// the nearest level and clamped; float values are multiplied as they are.
#pragma once

#include "ZuiFx.h"

#define ZUI_MMULT_PLUGS(P) P(IgnoreZero, "ignoreZero", Int, "0", Id)

class ZuiMatteMult : public ZuiMonadic {
public:
    ZUI_PLUG_TABLE(ZUI_MMULT_PLUGS)
    ZuiMatteMult();
    ~ZuiMatteMult() override;
    int eval(ZuiPlug* p) override;
    ZUI_NODE_CLASS();

    // Whether the last identity computation chose to multiply (else the node passes through).
    bool isMultiplying() const { return m_active; }
    // For an operator that divided an image by its alpha upstream and multiplies it back
    // here: multiplies only when `source`, the image divided, carries alpha, and passes
    // through otherwise (an image without alpha was never divided).
    void multiplyOnlyWithAlphaOf(ZuiIPlug* source);

private:
    ZuiIBuf* serve();

    bool m_active = false;
    ZuiIPlug* m_alphaSource = nullptr;
    int m_ignoreZero = 0;
    int m_inActive = 0;
    ZuiBPixel m_inBg;
    ZuiBPixel m_bg;
    ZuiIRect m_dod;
};

// Script function: a matte multiply under the current root reading `image`; answers its
// output.
ZUI_CREATOR_DECL(MMult, ZUI_MONADIC_PLUGS, ZUI_MMULT_PLUGS);
