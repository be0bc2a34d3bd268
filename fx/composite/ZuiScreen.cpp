// Screen: the identity, the kernel (one pass over the part for each asked channel) and the
// script function.
#include "ZuiScreen.h"

#include "ZuiClassName.h"
#include "ZuiComposeMath.h"

ZUI_DEFINE_NODE_CLASS(ZuiScreen, "Screen", ZuiDiadic);

ZuiScreen::ZuiScreen() {
    getDodType()->set(4);
}

ZuiScreen::~ZuiScreen() {}

int ZuiScreen::eval(ZuiPlug* p) {
    if (p == m_cacheOut->cacheId())
        // Named by the clip mode in effect (none for images of one size), not the argument as
        // given.
        p->set(makeIdentity("Screen(%s,%s,%d)", m_in->getCacheId().text(),
                            getBackground()->getCacheId().text(), getClipMode()));
    return ZuiDiadic::eval(p);
}

void ZuiScreen::composite(ZuiIBuf& dst, const ZuiIBuf& src, int width, int bytes, int mask,
                          int) {
    if (!dst.colorPtr || !src.colorPtr) return;
    const ZuiIRect rect(0, dst.firstRow, width, dst.firstRow + dst.rowCount);
    const ZuiStrip to(dst, rect, bytes), from(src, rect, bytes);
    (void)zuiWithChannel(bytes, [&](auto tag) {
        typedef decltype(tag) T;
        const ZuiStripView<T> dv = to.view<T>(), sv = from.view<T>();
        for (int c = 0; c < 4; c++) {
            if (!(mask & (1 << c))) continue;
            for (int y = rect.y1; y < rect.y2; y++) {
                T* dp = dv.row(y) + c;
                const T* sp = sv.row(y) + c;
                for (int x = 0; x < width; x++, dp += 4, sp += 4) {
                    const T d = *dp, s = *sp;
                    if constexpr (ZuiChannel<T>::isFloat) {
                        if (d == 0)
                            *dp = s;
                        else if (d != 1)
                            *dp = T(double(d) + (1.0 - double(d)) * double(s));
                    } else {
                        typedef ZuiCompose<T> C;
                        typedef typename C::Wide W;
                        if (d == 0)
                            *dp = s;
                        else if (d != C::full)
                            *dp = T(d + C::rdiv((C::full - d) * W(s)));
                    }
                }
            }
        }
    });
}

// ---------------------------------------------------------------------------------------
// Script function

ZUI_CREATOR(Screen, ZuiScreen, ZUI_MONADIC_PLUGS, ZUI_DIADIC_PLUGS)
