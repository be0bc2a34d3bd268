// Copy: the Foreground with the channels named by a channel text (r, g, b, a, z in either case,
// any order) taken from the Background. Besides the copy it steers the two-input base: which
// channels each input is asked for, which channels the output carries and the conform nodes
// create, and whether the Foreground passes through untouched (nothing to copy). A two-input
// per-pixel operator (ZuiDiadicOp.h) whose per-channel and depth kernels take the Background.
#pragma once

#include "ZuiDiadicOp.h"

// "_copyMask": the channels actually copied, the text's less any group whose copy changes
// nothing.
#define ZUI_COPY_PLUGS(P)                                                                          \
    P(Channels, "channels", String, "", Id)                                                        \
    P(CopyMask, "_copyMask", Int, nullptr, Output | Hidden)

class ZuiCopy : public ZuiDiadicOp<ZuiCopy> {
public:
    ZUI_PLUG_TABLE(ZUI_COPY_PLUGS)
    ZuiCopy();
    ~ZuiCopy() override;
    int eval(ZuiPlug* p) override;
    ZUI_NODE_CLASS();

    // The colour and alpha channels asked that are copied.
    int kernelChannels(int mask) const { return mask & m_bits & ZuiIBuf::RGBA; }
    template <class T> auto kernel(int) const {
        return [](T, T b) { return b; };
    }
    auto depthKernel(int) const {
        return [copy = (m_bits & ZuiIBuf::Depth) != 0](float f, float b) { return copy ? b : f; };
    }

protected:
    // _copyMask, as the kernels read it.
    void prepare() override;

private:
    int m_bits = 0;
};

// Script function: a copy under the current root reading `foreground` and `background`, its
// clip mode and channels set from the texts (a null text is the literal 0 of a saved statement);
// answers its output.
ZUI_CREATOR_DECL(Copy, ZUI_MONADIC_PLUGS, ZUI_DIADIC_PLUGS, ZUI_COPY_PLUGS);
