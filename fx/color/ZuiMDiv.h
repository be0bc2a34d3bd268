// The matte divide (unpremultiply): red, green and blue of every pixel divided by its alpha,
// in place in the caller's strip, split over the worker pool; the background pixel is
// divided the same way. Where alpha is 0 the colour becomes full scale, or keeps its value
// with "ignoreZero" set; where alpha is full scale it is unchanged. An image without alpha,
// or without colour, passes through with its input's identity.
//
// At 8 and 16 bits the quotient c / (a / full scale) is rounded to single precision, then to
// the nearest level and clamped; float values are divided as they are, unclamped. A point
// operator (ZuiPoint.h) whose kernel reads alpha; the background pixel is divided in float.
#pragma once

#include "ZuiColorRows.h"
#include "ZuiPoint.h"

#define ZUI_MDIV_PLUGS(P) P(IgnoreZero, "ignoreZero", Int, "0", Id)

class ZuiMatteDiv : public ZuiPointOp<ZuiMatteDiv> {
public:
    ZUI_PLUG_TABLE(ZUI_MDIV_PLUGS)
    ZuiMatteDiv();
    ~ZuiMatteDiv() override;
    ZUI_NODE_CLASS();

    // Whether the last identity computation chose to divide (else the node passes through).
    bool isDividing() const { return m_active; }

    static constexpr BgRule bgRule = InFloat;
    template <class T> bool isIdentity() const { return !m_active; }
    template <class T> auto kernel() const {
        return [ignore = m_ignoreZero != 0](T* px, int n, int mask) {
            // 8-bit and 16-bit pixels four at a time, the rest one by one.
            int x = 0;
            if constexpr (!ZuiChannel<T>::isFloat) x = zuiDivideRowByAlpha(px, n, mask, ignore);
            for (T* p = px + 4 * x; x < n; x++, p += 4)
                for (int c = 1; c < 4; c++)
                    if (mask & (1 << c)) p[c] = divided(p[c], p[0], ignore);
        };
    }

    // c divided by alpha a at depth T; `ignore`: alpha 0 keeps c, else makes it full scale.
    template <class T> static T divided(T c, T a, bool ignore);

protected:
    void prepare() override;
    int readChannels() const override { return ZuiIBuf::Alpha; }
    int askOfInput(int want) override;

private:
    bool m_active = false;
    int m_ignoreZero = 0;
};

template <class T> T ZuiMatteDiv::divided(T c, T a, bool ignore) {
    const T full = T(ZuiChannel<T>::full);
    if (a == T(0)) return ignore ? c : full;
    if (a == full) return c;
    if constexpr (ZuiChannel<T>::isFloat)
        return c / a;
    else
        return ZuiChannel<T>::fromScaled(float(double(c) / (double(a) / double(full))));
}

// Script function: a matte divide under the current root reading `image`; answers its output.
ZUI_CREATOR_DECL(MDiv, ZUI_MONADIC_PLUGS, ZUI_MDIV_PLUGS);
