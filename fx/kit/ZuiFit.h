// Fit: scales its input by one factor on both axes so that it fits inside a box of xSize by
// ySize (in parameter pixels), centres it in the box, and makes the box the output frame.
//
// The node is the scale inner node with its pan and scale driven by expressions of its own
// plugs: the scale is the smaller of the box-to-image quotients (0 for an image without
// width or height), yScale reads xScale, and the pans centre the scaled image. A pre-crop
// in front of the resampler cuts the input to its own frame when preCrop is set, so that
// data outside the frame never reaches the scaled image. The cache's window, whose size the
// scale node takes from its input, is sized from the box instead and cuts the image to it.
//
// The video file output builds one inside itself to fit frames into the video frame.
#pragma once

#include "ZuiMoveScale.h"

class ZuiNCrop;

// The box and the pre-crop switch are the public plugs (xSize and ySize go in front of the
// scale node's pans, which they drive); the frame's size in working pixels follows the box
// and the node's own pixel units, as the pans do.
#define ZUI_FIT_PLUGS(P)                                                                           \
    P(XSize, "xSize", Int, "0", 0)                                                                 \
    P(YSize, "ySize", Int, "0", 0)                                                                 \
    P(PreCrop, "preCrop", Int, "1", 0)                                                             \
    P(XFrame, "_xFrame", Int, "ceil(xSize*settings.xPixelUnit)", Hidden)                           \
    P(YFrame, "_yFrame", Int, "ceil(ySize*settings.yPixelUnit)", Hidden)

class ZuiFit : public ZuiMoveScale {
public:
    ZUI_PLUG_TABLE(ZUI_FIT_PLUGS)
    // "Fit", registered under "ZuiMoveScale".
    ZUI_NODE_CLASS();

    ZuiFit();
    ~ZuiFit() override;

    // The pre-crop, the node's child "_preCrop".
    ZuiNCrop* getPreCropNode() const { return m_preCrop; }

private:
    ZuiNCrop* m_preCrop;
};

// Script function: a new Fit under the current root reading `image`, its box, kernels and
// pre-crop switch set from the texts; answers the node's output.
extern "C" ZuiIPlug* Fit(ZuiPlug* image, const char* xSize, const char* ySize, const char* xFilter,
                         const char* yFilter, const char* preCrop);
