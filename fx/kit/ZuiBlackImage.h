// The empty image a compositing node shows where it has no image to pass on (Layer before
// its operation is set, Select's inputs connected to nothing): the script's default size
// scaled by the node's pixel units, one byte deep, without channels, with an empty region of
// definition and no frames.
#pragma once

#include "ZuiBData.h"
#include "ZuiFx.h"

class ZuiBlackImage {
public:
    // Sets every plug of `b`'s image description but its buffers; the plugs point into this
    // object, which lives as long as the node.
    void describe(ZuiIPlug* b, float xPixelUnit, float yPixelUnit);

private:
    ZuiIRect m_nullRect;
    ZuiBPixel m_zeroPixel;
    ZuiBData m_bData;
    ZuiTimeRange m_nullRange = ZuiTimeRange::nullTimeRange;
};
