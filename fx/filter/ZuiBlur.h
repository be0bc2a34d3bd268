// Blur: blurs the channels its channel text names (r, g, b, a, z in either case, any order).
// The whole image goes through an inner compound blur (ZuiSBlur), and an inner channel copy
// puts the channels not to be blurred back from the untouched input. No pixel loop of its own.
// This is the blur users and command lines reach.
#pragma once

#include "ZuiSBlur.h"

class ZuiCopy;

// The compound blur's arguments and the channels to blur; "rchannels", the channels not to
// blur, is the complement of the channel text's.
#define ZUI_BLUR_PLUGS(P)                                                                          \
    ZUI_BLUR_SIZE_PLUGS(P)                                                                         \
    P(Channels, "channels", String, "rgba", 0)                                                     \
    P(RChannels, "rchannels", String, nullptr, Output | Hidden)

class ZuiBlur : public ZuiMonadic {
public:
    ZUI_PLUG_TABLE(ZUI_BLUR_PLUGS)
    ZuiBlur();
    ~ZuiBlur() override;
    int eval(ZuiPlug* p) override;
    ZUI_NODE_CLASS();

    ZuiSBlur* getBlur() const { return m_blur; }
    ZuiCopy* getCopy() const { return m_copy; }

private:
    ZuiSBlur* m_blur;
    ZuiCopy* m_copy;
};

// Script function: a channel blur under the current root reading `image`, its arguments set
// from the texts; answers its output.
ZUI_CREATOR_DECL(Blur, ZUI_MONADIC_PLUGS, ZUI_BLUR_PLUGS);
