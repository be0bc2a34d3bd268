// Conform: brings an image to a width, a height, a depth and a set of channels in one node,
// so that operators with several inputs can line their inputs up before combining them. It
// computes nothing itself: three inner nodes in a chain do the work, a channel completer
// (ZuiSetChannels), a viewport (ZuiVCrop) from the origin to the size asked for, and a depth
// converter (ZuiBytes). Conform's own plugs are connected to theirs, and its output is the
// depth converter's, named anew unless nothing changes, when the image keeps its input's
// identity.
//
// Multi-input operators build one per input, connect "In", connect or set the four plugs and
// read "Out".
#pragma once

#include "ZuiFx.h"

class ZuiBytes;
class ZuiSetChannels;
class ZuiVCrop;

class ZuiConform : public ZuiMonadic {
public:
    ZuiConform();
    ~ZuiConform() override;
    int eval(ZuiPlug* p) override;
    ZUI_NODE_CLASS();

    ZuiPlug* getOutWidth() const { return m_outWidth; }
    ZuiPlug* getOutHeight() const { return m_outHeight; }
    ZuiPlug* getOutBytes() const { return m_outBytes; }
    // Letters of the channels the result must carry (ZuiIBuf::strToMask).
    ZuiPlug* getOutActive() const { return m_outActive; }

    // The inner nodes, children of this one.
    ZuiSetChannels* getSetChannels() const { return m_setChannels; }
    ZuiVCrop* getCrop() const { return m_crop; }
    ZuiBytes* getBytes() const { return m_bytes; }

private:
    ZuiPlug* m_outWidth;
    ZuiPlug* m_outHeight;
    ZuiPlug* m_outBytes;
    ZuiPlug* m_outActive;
    ZuiSetChannels* m_setChannels;
    ZuiVCrop* m_crop;
    ZuiBytes* m_bytes;
};

// Script function: a conform under the current root reading `image`, its plugs set from the
// texts (numbers or expressions); answers its output.
extern "C" {
ZuiIPlug* Conform(ZuiPlug* image, const char* outWidth, const char* outHeight,
                  const char* outBytes, const char* outActive);
}
