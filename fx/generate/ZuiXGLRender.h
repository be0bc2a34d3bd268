// XGLRender: an image drawn by script code. Its source plug holds a script expression that
// draws with the xgl calls (include/startup/raster.h) on the current context; every read of
// the plug runs the expression again (a source pass) on the node's context 0, made current:
// without a surface to measure the drawing's box and channels, with the output's strip
// attached to draw the pixels. The identity holds the source text and, when it draws
// anything, the values of the plugs the source reads, so a new value of such a plug makes a
// new image.
#pragma once

#include "ZuiGLRender.h"

#define ZUI_XGLRENDER_PLUGS(P) P(Source, "source", Float, nullptr, 0)

class ZuiGLRenderX : public ZuiGLRender {
public:
    ZUI_PLUG_TABLE(ZUI_XGLRENDER_PLUGS)
    // "XGLRender", registered under "ZuiGLRender".
    ZUI_NODE_CLASS();

    ZuiGLRenderX();
    ~ZuiGLRenderX() override;
    int eval(ZuiPlug* p) override;
    void render(ZuiGLContext& context) override;

protected:
    std::string identity() override;
    void measure(int& mask, ZuiV3<float> box[2]) override;

private:
    // Runs the source on context 0, current; a pass without a surface records what it drew.
    void sourcePass();

    ZuiV3<float> m_drawnBox[2] = {};
    int m_drawnMask = 0;
};

ZUI_CREATOR_DECL(XGLRender, ZUI_GLRENDER_PLUGS, ZUI_XGLRENDER_PLUGS);
