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

// "outActive": letters of the channels the result must carry (ZuiIBuf::strToMask).
#define ZUI_CONFORM_PLUGS(P)                                                                       \
    P(OutWidth, "outWidth", Int, "width", 0)                                                       \
    P(OutHeight, "outHeight", Int, "height", 0)                                                    \
    P(OutBytes, "outBytes", Int, "bytes", 0)                                                       \
    P(OutActive, "outActive", String, nullptr, 0)

class ZuiConform : public ZuiMonadic {
public:
    ZUI_PLUG_TABLE(ZUI_CONFORM_PLUGS)
    ZuiConform();
    ~ZuiConform() override;
    int eval(ZuiPlug* p) override;
    ZUI_NODE_CLASS();

    // The inner nodes, children of this one.
    ZuiSetChannels* getSetChannels() const { return m_setChannels; }
    ZuiVCrop* getCrop() const { return m_crop; }
    ZuiBytes* getBytes() const { return m_bytes; }

private:
    ZuiSetChannels* m_setChannels;
    ZuiVCrop* m_crop;
    ZuiBytes* m_bytes;
};

// Script function: a conform under the current root reading `image`, its plugs set from the
// texts (numbers or expressions); answers its output.
ZUI_CREATOR_DECL(Conform, ZUI_MONADIC_PLUGS, ZUI_CONFORM_PLUGS);
