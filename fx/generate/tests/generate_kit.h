// What the tests of the generators share: one pixel of an output read back.
#pragma once

#include "fx_kit.h"

#include <vector>

// Red, green, blue and alpha of pixel (x, y) of `out`, on the 0..1 scale (float values as
// they are); empty when the pull failed.
inline std::vector<double> rgbaAt(ZuiIPlug* out, int x, int y) {
    Puller p(out);
    p.begin(ZuiIRect(x, y, x + 1, y + 1));
    std::vector<double> v;
    if (!p.pullAll()) return v;
    (void)zuiWithChannel(out->getBytes(), [&](auto tag) {
        typedef decltype(tag) T;
        const double full = ZuiChannel<T>::isFloat ? 1.0 : ZuiChannel<T>::full;
        for (int c : {3, 2, 1, 0}) v.push_back(double(p.at<T>(x, y, c)) / full);
    });
    return v;
}
