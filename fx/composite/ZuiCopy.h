// Copy: the Foreground with the channels named by a channel text (r, g, b, a, z in either case,
// any order) taken from the Background. Besides the copy it steers the two-input base: which
// channels each input is asked for, which channels the output carries and the conform nodes
// create, and whether the Foreground passes through untouched (nothing to copy).
#pragma once

#include "ZuiDiadic.h"

class ZuiCopy : public ZuiDiadic {
public:
    ZuiCopy();
    ~ZuiCopy() override;
    int eval(ZuiPlug* p) override;
    void composite(ZuiIBuf& dst, const ZuiIBuf& src, int width, int bytes, int mask,
                   int bgPixel) override;
    ZUI_NODE_CLASS();

    ZuiPlug* getChannels() const { return m_channels; }
    // The channels actually copied: the text's, less any group whose copy changes nothing.
    ZuiPlug* getCopyMask() const { return m_copyMask; }

private:
    ZuiPlug* m_channels;
    ZuiPlug* m_copyMask;
    int m_bits = 0; // _copyMask as the kernel reads it
};

// Script function: a copy under the current root reading `foreground` and `background`, its
// clip mode and channels set from the texts (a null text is the literal 0 of a saved statement);
// answers its output.
extern "C" {
ZuiIPlug* Copy(ZuiPlug* foreground, ZuiPlug* background, const char* clipMode,
               const char* channels);
}
