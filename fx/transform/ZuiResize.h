// Resize: scales its input to xSize by ySize pixels with a named filter kernel.
//
// Stand-in: until the resize operator itself is built, this node has the class name, plugs,
// inner resampler and image cache of the real one but passes its input through unchanged
// (image, identity and pixels). The file input uses it for its proxy scaling, which is
// therefore the identity for now.
#pragma once

#include "ZuiClassName.h"
#include "ZuiFx.h"

class ZuiResampler;

class ZuiResize : public ZuiCMonadic {
public:
    // "Resize", registered under "ZuiCMonadic".
    ZUI_NODE_CLASS();

    ZuiResize();
    ~ZuiResize() override;

    ZuiPlug* getXSize() const { return m_xSize; }
    ZuiPlug* getYSize() const { return m_ySize; }
    ZuiPlug* getFilter() const { return m_filter; }
    ZuiPlug* getSubPixel() const { return m_subPixel; }
    ZuiResampler* getResampler() const { return m_resampler; }

private:
    ZuiPlug* m_xSize;
    ZuiPlug* m_ySize;
    ZuiPlug* m_filter;
    ZuiPlug* m_subPixel;
    ZuiResampler* m_resampler;
};
