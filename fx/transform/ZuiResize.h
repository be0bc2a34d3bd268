// Resize: resamples its input to a new frame of xSize by ySize pixels with one named kernel
// for both axes. An inner resampler does the work; the node works out the whole-pixel output
// size (sizes are given at pixel unit 1 and follow the proxy scale), a fractional right and
// top margin when sub-pixel sizes are asked for (the last column and row are then partly
// covered), and the transform record from input to output positions. The file inputs and
// outputs build one inside themselves for their proxy scaling.
#pragma once

#include "ZuiClassName.h"
#include "ZuiFx.h"
#include "ZuiMatrix.h"

class ZuiResampler;

class ZuiResize : public ZuiCMonadic {
public:
    // "Resize", registered under "ZuiCMonadic".
    ZUI_NODE_CLASS();

    ZuiResize();
    ~ZuiResize() override;
    int eval(ZuiPlug* p) override;

    ZuiPlug* getXSize() const { return m_xSize; }
    ZuiPlug* getYSize() const { return m_ySize; }
    ZuiPlug* getFilter() const { return m_filter; }
    ZuiPlug* getSubPixel() const { return m_subPixel; }
    ZuiResampler* getResampler() const { return m_resampler; }
    // The computed plugs: whole output width and height, right and top margins.
    ZuiPlug* getXs() const { return m_xs; }
    ZuiPlug* getYs() const { return m_ys; }
    ZuiPlug* getRm() const { return m_rm; }
    ZuiPlug* getTm() const { return m_tm; }

private:
    ZuiPlug* m_xSize;
    ZuiPlug* m_ySize;
    ZuiPlug* m_filter;
    ZuiPlug* m_subPixel;
    ZuiPlug* m_xs;
    ZuiPlug* m_ys;
    ZuiPlug* m_rm;
    ZuiPlug* m_tm;
    ZuiPlug* m_transform;
    ZuiResampler* m_resampler;
    ZuiM4f m_matrix = ZuiM4f::identity; // a copy: debug builds instantiate no default constructor
};

// Script function: a resize under the current root reading `image`, its plugs set from the
// texts in plug order (a null text is the literal 0 of a saved statement); answers its output.
extern "C" {
ZuiIPlug* Resize(ZuiPlug* image, const char* xSize, const char* ySize, const char* filter,
                 const char* subPixel);
}
