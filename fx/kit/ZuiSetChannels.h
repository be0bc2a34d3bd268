// The channel completer: makes the channels named in its "channels" text active in its
// output. A channel the input does not carry is completed from the input: red and blue as
// copies of green when the input is grey, any other channel with the input's background
// value. It never removes a channel. The input fills the caller's buffer with the channels
// it has; the completer then writes the missing ones in place, split over the fork-join pool
// unless its threading switch is off. No script makes it: Conform builds one inside itself.
#pragma once

#include "ZuiFx.h"

// "channels": letters r, g, b, a, z (either case; others ignored) of the channels to add.
#define ZUI_SET_CHANNELS_PLUGS(P) P(Channels, "channels", String, "", Id)

class ZuiSetChannels : public ZuiMonadic {
public:
    ZUI_PLUG_TABLE(ZUI_SET_CHANNELS_PLUGS)
    ZuiSetChannels();
    ~ZuiSetChannels() override;
    int eval(ZuiPlug* p) override;
    ZUI_NODE_CLASS();

    bool getSetChannelsThreading() const { return m_threading; }
    void setSetChannelsThreading(bool on) { m_threading = on; }

private:
    ZuiIBuf* complete();

    bool m_threading = true;
};
