// FHT1D: the row transform node with the Hartley transform chosen, and its script function.
#include "ZuiFFT1D.h"

#include "ZuiClassName.h"

ZUI_DEFINE_NODE_CLASS(ZuiFxFHT1D, "FHT1D", ZuiFxFFT1D);

ZuiFxFHT1D::ZuiFxFHT1D() {
    getTransformType()->set(1);
}

ZuiFxFHT1D::~ZuiFxFHT1D() {}

extern "C" ZuiIPlug* FHT1D(ZuiPlug* image, const char* invert) {
    return ZuiFx::create<ZuiFxFHT1D>({image}, {invert});
}
