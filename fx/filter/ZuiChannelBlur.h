// Blur: blurs the channels its channel text names (r, g, b, a, z in either case, any order).
// The whole image goes through an inner compound blur, and an inner channel copy puts the
// channels not to be blurred back from the untouched input. No pixel loop of its own. This
// is the blur users and command lines reach.
#pragma once

#include "ZuiFx.h"

class ZuiBlur;
class ZuiCopy;

class ZuiChannelBlur : public ZuiMonadic {
public:
    ZuiChannelBlur();
    ~ZuiChannelBlur() override;
    int eval(ZuiPlug* p) override;
    ZUI_NODE_CLASS();

    ZuiPlug* getXPixels() const { return m_xPixels; }
    ZuiPlug* getYPixels() const { return m_yPixels; }
    ZuiPlug* getSpread() const { return m_spread; }
    ZuiPlug* getXFilter() const { return m_xFilter; }
    ZuiPlug* getYFilter() const { return m_yFilter; }
    ZuiPlug* getChannels() const { return m_channels; }
    // The channels not to blur: the complement of the channel text's.
    ZuiPlug* getRChannels() const { return m_rChannels; }
    ZuiBlur* getBlur() const { return m_blur; }
    ZuiCopy* getCopy() const { return m_copy; }

private:
    ZuiPlug* m_xPixels;
    ZuiPlug* m_yPixels;
    ZuiPlug* m_spread;
    ZuiPlug* m_xFilter;
    ZuiPlug* m_yFilter;
    ZuiPlug* m_channels;
    ZuiPlug* m_rChannels;
    ZuiBlur* m_blur;
    ZuiCopy* m_copy;
};

// Script function: a channel blur under the current root reading `image`, its plugs set from
// the texts in plug order (a null text is the literal 0 of a saved statement); answers its output.
extern "C" {
ZuiIPlug* Blur(ZuiPlug* image, const char* xPixels, const char* yPixels, const char* spread,
               const char* xFilter, const char* yFilter, const char* channels);
}
