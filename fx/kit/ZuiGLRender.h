// ZuiGLRender: the base of image generators that draw their picture with the software
// rasteriser (raster/ZuiGLContext.h). A derived class supplies only its drawing, the hook
// render(context), in full-resolution image coordinates; the base answers everything else:
// the size (width, height and bytes plugs scaled by the pixel units), the channels its
// colours write and the domain of definition (from a drawing pass without a surface, which
// costs the vertex pipeline only), and the pixels of a request, drawn straight into the
// output buffer through a memory surface (the pixel units scale the drawing to the proxy
// resolution; the origin puts the region's first column and the strip's first row at the
// surface's corner).
//
// A derived class whose render uses only the members of the context it is given, never the
// xgl C calls, sets m_threaded in its constructor: a request is then drawn by every worker of
// the pool at once, worker i on its share of the strip with a context of its own. Otherwise
// one thread draws with context 0 made the current context of the C calls.
//
// The identity names the class (className) with the size and depth; a derived class whose
// pixels follow other values names them by overriding identity().
#pragma once

#include "ZuiGLContext.h"
#include "ZuiIInput.h"

#include <memory>

#define ZUI_GLRENDER_PLUGS(P)                                                                 \
    P(Width, "width", Int, nullptr, 0)                                                        \
    P(Height, "height", Int, nullptr, 0)                                                      \
    P(Bytes, "bytes", Int, nullptr, 0)

class ZuiGLRender : public ZuiCIInput {
public:
    ZUI_PLUG_TABLE(ZUI_GLRENDER_PLUGS)
    // "ZuiGLRender", registered under "ZuiCIInput".
    ZUI_NODE_CLASS();

    // The contexts of the workers; one per worker of the pool at most.
    static const int maxContexts = 32;

    ZuiGLRender();
    ~ZuiGLRender() override;
    int eval(ZuiPlug* p) override;

    // The drawing, in full-resolution image coordinates. Called with a surface attached (a
    // request's pixels) or without one (the box and channel passes); with m_threaded set,
    // from several workers at once, each with its own context. The base draws nothing.
    virtual void render(ZuiGLContext& context);

    // The image the derived class describes (before the node's cache and retiming).
    ZuiIPlug* getResult() const { return m_result; }
    bool isThreaded() const { return m_threaded != 0; }
    // Context i, made on first use (context 0 exists from the start).
    ZuiGLContext& context(int i);

protected:
    // The identity text, before compression: "<class>(width,height,bytes)".
    virtual std::string identity();
    // What the drawing covers: its channel mask, and its box in full-resolution coordinates
    // (minimum then maximum). The base draws on context 0 without a surface, current for the
    // C calls.
    virtual void measure(int& mask, ZuiV3<float> box[2]);
    // The domain of definition of a drawn box at the node's pixel units; empty for an empty
    // box.
    ZuiIRect domainOf(const ZuiV3<float> box[2]);
    // The output's size and depth, as the identity names them.
    int outWidth() { return m_result->getWidth(); }
    int outHeight() { return m_result->getHeight(); }
    int outBytes() { return m_result->getBytes(); }

    int m_threaded = 0;

private:
    void drawRequest();
    void drawShares(ZuiIBuf& buf, const ZuiIRect& roi, int bytes, int mask);

    std::unique_ptr<ZuiGLContext> m_contexts[maxContexts];
};
