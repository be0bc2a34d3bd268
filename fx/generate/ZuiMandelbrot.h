// Mandelbrot and Julia: escape-time fractals. Every pixel iterates z <- z^2 + c and takes a
// colour of an editable list by the number of steps after which |z| exceeds 2: colour 0 (with
// alpha 0) where it never does, the escape colours 1, 2, ... in turn otherwise. Mandelbrot
// starts z at 0 with c the pixel's point; Julia starts z at the pixel's point with c fixed by
// two plugs. The colours are plugs r0, g0, b0, r1, ... of the node; red, green and blue edit
// the current one (currentColor), addColor appends a white one and deleteColor removes the
// current one. The statement lists the view and then every colour.
#pragma once

#include "ZuiClassName.h"
#include "ZuiIInput.h"

#include <vector>

#define ZUI_MANDELBROT_PLUGS(P)                                                                    \
    P(Width, "width", Int, nullptr, 0)                                                             \
    P(Height, "height", Int, nullptr, 0)                                                           \
    P(Bytes, "bytes", Int, nullptr, 0)                                                             \
    P(Iterations, "iterations", Int, "0", 0)                                                       \
    P(OffsetX, "offsetX", Float, "0", 0)                                                           \
    P(OffsetY, "offsetY", Float, "0", 0)                                                           \
    P(Zoom, "zoom", Float, "0", 0)                                                                 \
    P(ConstantReal, "constantReal", Float, "0", Hidden)                                            \
    P(ConstantImaginary, "constantImaginary", Float, "0", Hidden)                                  \
    P(CurrentColor, "currentColor", Int, "0", 0)                                                   \
    P(Red, "red", Float, nullptr, Hidden)                                                          \
    P(Green, "green", Float, nullptr, Hidden)                                                      \
    P(Blue, "blue", Float, nullptr, Hidden)                                                        \
    P(AddColor, "addColor", Int, "0", 0)                                                           \
    P(DeleteColor, "deleteColor", Int, "0", 0)

class ZuiMandelbrot : public ZuiIInput {
public:
    ZUI_PLUG_TABLE(ZUI_MANDELBROT_PLUGS)
    // "Mandelbrot", registered under "ZuiIInput".
    ZUI_NODE_CLASS();

    ZuiMandelbrot();
    ~ZuiMandelbrot() override;
    int eval(ZuiPlug* p) override;
    int notify(ZuiPlug* p) override;
    // The statement lists the colours in place of the editing plugs.
    int serialize(ZuiFile& f, int mode) override;
    // The view, then every colour's red, green and blue.
    ZuiPArray<ZuiPlug> getArguments() const override;

    // Appends a colour and makes it current.
    void addColor(float r, float g, float b);
    int colorCount() const { return int(m_colors.size() / 3); }
    // Colour i's red, green and blue plugs.
    ZuiPlug* colorPlug(int i, int k) const { return m_colors[size_t(3 * i + k)]; }

protected:
    // 1 for Mandelbrot, 0 for Julia.
    int m_kind = 1;

private:
    void selectColor(int c);
    ZuiIBuf* serve();

    std::vector<ZuiPlug*> m_colors;
    bool m_busy = false;
    float m_xUnit = 1, m_yUnit = 1;
    ZuiIRect m_dod;
};

class ZuiJulia : public ZuiMandelbrot {
public:
    // "Julia", registered under "Mandelbrot".
    ZUI_NODE_CLASS();
    ZuiJulia();
    ~ZuiJulia() override;
};

// The script functions: the view, then the red, green and blue of colour 0 and of each
// further colour, three texts a colour.
#define ZUI_MANDELBROT_CALL(T, I)                                                                  \
    T(Width) T(Height) T(Bytes) T(Iterations) T(OffsetX) T(OffsetY) T(Zoom)
#define ZUI_JULIA_CALL(T, I) ZUI_MANDELBROT_CALL(T, I) T(ConstantReal) T(ConstantImaginary)
ZUI_COUNTED_DECL(Mandelbrot);
ZUI_COUNTED_DECL(Julia);
