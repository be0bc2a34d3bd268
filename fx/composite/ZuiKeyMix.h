// KeyMix: the Foreground and the Background mixed through one channel of a key image. Where
// the key channel is 0 the Foreground is kept, where the key, scaled by `percent`, reaches the
// full value the Background is shown, and in between the two are blended linearly; `invert`
// uses 1 - key. The first character of `channel` chooses the key channel (r, g or b in
// either case; anything else alpha). A key without that channel mixes by its background
// pixel's value everywhere. The hidden `enableKey` 0 shows the Background unchanged.
#pragma once

#include "ZuiTriadic.h"

// "_bgKey": the mix factor outside the key's domain of definition.
#define ZUI_KEYMIX_PLUGS(P)                                                                        \
    P(Channel, "channel", String, "A", Id)                                                         \
    P(Percent, "percent", Float, "100", Id)                                                        \
    P(Invert, "invert", Int, "0", Id)                                                              \
    P(EnableKey, "enableKey", Int, "1", Hidden | Id)                                               \
    P(BgKey, "_bgKey", Float, nullptr, Output | Hidden)

class ZuiKeyMix : public ZuiTriadic {
public:
    ZUI_PLUG_TABLE(ZUI_KEYMIX_PLUGS)
    ZuiKeyMix();
    ~ZuiKeyMix() override;
    int eval(ZuiPlug* p) override;
    void composite3(ZuiIBuf& dst, const ZuiIBuf& src, const ZuiIBuf& key, int width, int bytes,
                    int mask, int bgPixel) override;
    ZUI_NODE_CLASS();

    ZuiName channel() const { return getChannel()->asString(); }
    float mixPercent() const { return getPercent()->asFloat(); }
    int invert() const { return getInvert()->asInt(); }
    // The key channel's letter ('R', 'G', 'B' or 'A') for a channel text.
    static char keyLetter(const char* channel);

private:
    // The settings as the kernel reads them, copied before the workers start.
    void settle();
    char m_letter = 'A';
    float m_percent = 100;
    bool m_invert = false;
    ZuiIRect m_keyDod;
};

// Script function: a KeyMix under the current root of `foreground` and `background` through
// `key`, its clip mode and settings set from the texts; answers its output.
ZUI_CREATOR_DECL(KeyMix, ZUI_MONADIC_PLUGS, ZUI_DIADIC_PLUGS, ZUI_TRIADIC_IMAGE_PLUGS,
                 ZUI_TRIADIC_PLUGS, ZUI_KEYMIX_PLUGS);
