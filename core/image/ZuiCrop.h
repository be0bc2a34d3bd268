// The crop family: cuts a window out of an image, or extends the image to a larger window,
// and moves the window's lower-left corner to the origin.
//
// Crop and Window are true crops: everything outside the input's domain of definition
// becomes zero and the domain stays inside the window. Viewport, and the crop other
// operators build inside themselves (ZuiNCrop), keep the input's background pixel outside
// and let the domain run past the window. ZuiCrop does the work; the other classes differ in
// their plugs: Window gives the window's size rather than its corner, ZuiNCrop follows the
// input's size in pixels.
//
// Serving a strip needs no copy when every pixel asked for lies inside both domains: the
// request goes to the input with its first row moved (type 1). A request wholly outside the
// output's domain is filled with the background pixel without pulling the input (type 0).
// Otherwise the part inside both domains is pulled through a narrowed copy of the request
// and the rest filled: with the input's background inside the output's domain, with the
// output's outside it (type 2).
#pragma once

#include "ZuiFx.h"
#include "ZuiMatrix.h"

class ZuiCrop : public ZuiMonadic {
public:
    ZuiCrop();
    ~ZuiCrop() override;
    int eval(ZuiPlug* p) override;
    ZUI_NODE_CLASS();

    // Serves a request of crop type 1 or 2; answers the request, or null when the input
    // failed.
    ZuiIBuf* evalCrop(ZuiIBuf* request, int type);
    // Narrows a strip `s` (its rows are the descriptor's rows) to `clip`, side by side, the
    // descriptor kept pointing at the first pixel of what is left: rows are dropped from the
    // front and the back, columns shrink the width (both row skips grow). With a non-zero
    // mask each dropped band is first filled with `bg` in those channels.
    static void clipToRect(ZuiIBuf& buf, ZuiIRect& s, const ZuiIRect& clip, const ZuiBPixel& bg,
                           int bytes, int mask);

    // The window in input pixels (after evaluation of "_cropWindow").
    ZuiIRect getWindow();
    ZuiPlug* getLeft() const { return m_left; }
    ZuiPlug* getBottom() const { return m_bottom; }
    ZuiPlug* getRight() const { return m_right; }
    ZuiPlug* getTop() const { return m_top; }
    ZuiPlug* getCropType() const { return m_type; }

protected:
    ZuiPlug* m_left;
    ZuiPlug* m_bottom;
    ZuiPlug* m_right;
    ZuiPlug* m_top;
    ZuiPlug* m_trueCropPlug;
    ZuiPlug* m_relative;
    ZuiPlug* m_window; // "_cropWindow": marks the window's computation
    ZuiPlug* m_type;   // "_cropType": 0, 1 or 2 for the current region of interest
    ZuiPlug* m_transform;

private:
    void computeWindow();
    int computeType();
    ZuiIBuf* serve();

    int m_trueCrop = 1;
    int m_x1 = 0, m_y1 = 0, m_x2 = 0, m_y2 = 0;
    int m_offsets[4] = {0, 0, 0, 0}; // how far the rectangle asked of the input reaches
                                     // past its domain: left, bottom (<= 0), right, top (>= 0)
    ZuiIBuf m_desc;                  // the request handed to the input
    ZuiIRect m_inDod, m_inRoi, m_outDod, m_outRoi;
    ZuiBPixel m_inBg, m_outBg;
    int m_sameBg = 0;
    ZuiM4f m_matrix = ZuiM4f::identity;
};

// Window: the third and fourth values ("xRes", "yRes") give the window's size.
class ZuiRCrop : public ZuiCrop {
public:
    ZuiRCrop();
    ZUI_NODE_CLASS();
};

// Viewport: keeps the input's background pixel and domain past the window.
class ZuiVCrop : public ZuiCrop {
public:
    ZuiVCrop();
    ZUI_NODE_CLASS();
};

// The viewport other operators build inside themselves: its right and top follow the
// input's size in pixels, whatever the pixel units.
class ZuiNCrop : public ZuiCrop {
public:
    ZuiNCrop();
    ZUI_NODE_CLASS();
};

// Script functions: a new crop under the current root reading `image`, its window set from
// the four texts (which may be expressions); each answers the crop's output.
extern "C" {
ZuiIPlug* Crop(ZuiPlug* image, const char* left, const char* bottom, const char* right,
               const char* top);
ZuiIPlug* Window(ZuiPlug* image, const char* left, const char* bottom, const char* xRes,
                 const char* yRes);
ZuiIPlug* Viewport(ZuiPlug* image, const char* left, const char* bottom, const char* right,
                   const char* top);
}
