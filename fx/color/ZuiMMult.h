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
// the nearest level and clamped; float values are multiplied as they are. A point operator
// (ZuiPoint.h) whose kernel reads alpha, or the background alpha of an image without it.
#pragma once

#include "ZuiColorRows.h"
#include "ZuiPoint.h"

#define ZUI_MMULT_PLUGS(P) P(IgnoreZero, "ignoreZero", Int, "0", Id)

class ZuiMatteMult : public ZuiPointOp<ZuiMatteMult> {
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

    static constexpr int computes = ComputesActive | ComputesDod;
    template <class T> bool isIdentity() const { return !m_active; }
    template <class T> auto kernel() const {
        return [ignore = m_ignoreZero != 0, byBg = !(m_inActive & ZuiIBuf::Alpha),
                a = m_inBg.a](T* px, int n, int mask) {
            // 8-bit and 16-bit pixels by their own alpha four at a time, the rest one by one.
            int x = 0;
            if constexpr (!ZuiChannel<T>::isFloat)
                if (!byBg) x = zuiMultiplyRowByAlpha(px, n, mask, ignore);
            for (T* p = px + 4 * x; x < n; x++, p += 4)
                for (int c = 1; c < 4; c++)
                    if (mask & (1 << c))
                        p[c] = byBg ? scaled(p[c], a) : multiplied(p[c], p[0], ignore);
        };
    }

    // c multiplied by alpha a at depth T; `ignore`: alpha 0 keeps c, else makes it 0.
    template <class T> static T multiplied(T c, T a, bool ignore);
    // c multiplied by a float factor (the background alpha of an image without alpha).
    template <class T> static T scaled(T c, float a);

protected:
    void prepare() override;
    // Alpha, where the input has it: without, every pixel has the background's.
    int readChannels() const override { return m_inActive & ZuiIBuf::Alpha; }
    int askOfInput(int want) override;
    void background(ZuiBPixel& bg, int bytes) override;
    int activeChannels(int have) override;

private:
    bool m_active = false;
    ZuiIPlug* m_alphaSource = nullptr;
    int m_ignoreZero = 0;
    int m_inActive = 0;
    ZuiBPixel m_inBg;
    ZuiIRect m_dod;
};

template <class T> T ZuiMatteMult::multiplied(T c, T a, bool ignore) {
    const T full = T(ZuiChannel<T>::full);
    if (a == T(0)) return ignore ? c : T(0);
    if (a == full) return c;
    if constexpr (ZuiChannel<T>::isFloat)
        return c * a;
    else
        return ZuiChannel<T>::fromScaled(float(double(c) * (double(a) / double(full))));
}

template <class T> T ZuiMatteMult::scaled(T c, float a) {
    if constexpr (ZuiChannel<T>::isFloat)
        return c * a;
    else
        return ZuiChannel<T>::fromScaled(float(c) * a);
}

// Script function: a matte multiply under the current root reading `image`; answers its
// output.
ZUI_CREATOR_DECL(MMult, ZUI_MONADIC_PLUGS, ZUI_MMULT_PLUGS);
