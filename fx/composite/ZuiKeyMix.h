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

class ZuiKeyMix : public ZuiTriadicOp<ZuiKeyMix> {
public:
    ZUI_PLUG_TABLE(ZUI_KEYMIX_PLUGS)
    ZuiKeyMix();
    ~ZuiKeyMix() override;
    int eval(ZuiPlug* p) override;
    ZUI_NODE_CLASS();

    // The key and the mix factor decide the domain (eval).
    static constexpr int dodRule = 0;
    // The blend of one pixel by the key channel of the third input's.
    template <class T> auto kernel(int mask) const;

    ZuiName channel() const { return getChannel()->asString(); }
    float mixPercent() const { return getPercent()->asFloat(); }
    int invert() const { return getInvert()->asInt(); }
    // The key channel's letter ('R', 'G', 'B' or 'A') for a channel text.
    static char keyLetter(const char* channel);
    // The index of a key letter's channel in a pixel (alpha, blue, green, red).
    static int keyIndex(char letter);

protected:
    // The settings as the kernel reads them, copied before the workers start.
    void prepare() override;
    // The key channel and percentage as used, not the arguments as given.
    std::string identityArguments() override;

private:
    char m_letter = 'A';
    float m_percent = 100;
    bool m_invert = false;
    ZuiIRect m_keyDod;
};

template <class T> auto ZuiKeyMix::kernel(int mask) const {
    // The channels mixed: one asked alone, alpha with one colour, or all four.
    struct Mix {
        int channels[4], n, kc;
        bool inv;
        float f, scale;
        void operator()(T* dp, const T* sp, const T* kp) const {
            const T full = T(ZuiChannel<T>::full);
            const T K = kp[kc];
            if (inv ? K == full : K == 0) return;
            float m;
            if constexpr (ZuiChannel<T>::isFloat)
                m = inv ? (1 - K) * f : K * f;
            else
                m = inv ? f - float(K) * scale : float(K) * scale;
            if (m == 1) {
                for (int i = 0; i < n; i++) dp[channels[i]] = sp[channels[i]];
                return;
            }
            // In double, d + m (s - d) is exact at the integer depths (a 24-bit factor times a
            // 17-bit difference), so it rounds to single precision as a wider evaluation would.
            for (int i = 0; i < n; i++) {
                const int c = channels[i];
                const double v = double(dp[c]) + double(m) * (double(sp[c]) - double(dp[c]));
                if constexpr (ZuiChannel<T>::isFloat)
                    dp[c] = T(v);
                else
                    dp[c] = ZuiChannel<T>::fromScaled(float(v));
            }
        }
    } k{};
    const int bits = zuiArithmeticChannels(mask);
    for (int c = 0; c < 4; c++)
        if (bits & (1 << c)) k.channels[k.n++] = c;
    k.kc = keyIndex(m_letter);
    k.inv = m_invert;
    k.f = m_percent * 0.01f;
    // The scale of a key level: the strength over the full scale, in single precision.
    k.scale = ZuiChannel<T>::isFloat ? k.f : k.f * (1.0f / ZuiChannel<T>::full);
    return k;
}

// Script function: a KeyMix under the current root of `foreground` and `background` through
// `key`, its clip mode and settings set from the texts; answers its output.
ZUI_CREATOR_DECL(KeyMix, ZUI_MONADIC_PLUGS, ZUI_DIADIC_PLUGS, ZUI_TRIADIC_IMAGE_PLUGS,
                 ZUI_TRIADIC_PLUGS, ZUI_KEYMIX_PLUGS);
