// Copy: the Foreground with the channels named by a channel text (r, g, b, a, z in either case,
// any order) taken from the Background. Besides the copy it steers the two-input base: which
// channels each input is asked for, which channels the output carries and the conform nodes
// create, and whether the Foreground passes through untouched (nothing to copy).
#pragma once

#include "ZuiDiadic.h"

// "_copyMask": the channels actually copied, the text's less any group whose copy changes
// nothing.
#define ZUI_COPY_PLUGS(P)                                                                          \
    P(Channels, "channels", String, "", Id)                                                        \
    P(CopyMask, "_copyMask", Int, nullptr, Output | Hidden)

class ZuiCopy : public ZuiDiadic {
public:
    ZUI_PLUG_TABLE(ZUI_COPY_PLUGS)
    ZuiCopy();
    ~ZuiCopy() override;
    int eval(ZuiPlug* p) override;
    void composite(ZuiIBuf& dst, const ZuiIBuf& src, int width, int bytes, int mask,
                   int bgPixel) override;
    ZUI_NODE_CLASS();

private:
    int m_bits = 0; // _copyMask as the kernel reads it
};

// Script function: a copy under the current root reading `foreground` and `background`, its
// clip mode and channels set from the texts (a null text is the literal 0 of a saved statement);
// answers its output.
ZUI_CREATOR_DECL(Copy, ZUI_MONADIC_PLUGS, ZUI_DIADIC_PLUGS, ZUI_COPY_PLUGS);
