// FHT1D: the row transform node with the Hartley transform chosen, and its script function.
#include "ZuiFFT1D.h"

#include "ZuiClassName.h"

ZUI_DEFINE_NODE_CLASS(ZuiFxFHT1D, "FHT1D", ZuiFxFFT1D);

ZuiFxFHT1D::ZuiFxFHT1D() {
    getTransformType()->set(1);
}

ZuiFxFHT1D::~ZuiFxFHT1D() {}

ZUI_CREATOR(FHT1D, ZuiFxFHT1D, ZUI_MONADIC_PLUGS, ZUI_FFT1D_PLUGS)
