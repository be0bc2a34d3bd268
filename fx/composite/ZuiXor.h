// Xor: what lies in one input's matte or the other's but not in both, each input held outside
// the other's alpha and the two added (useMatte on); with useMatte off every channel is
// combined with its counterpart alone, a soft exclusive-or of the values.
#pragma once

#include "ZuiDiadic.h"

#define ZUI_XOR_PLUGS(P) P(UseMatte, "useMatte", Int, "0", Id)

class ZuiXor : public ZuiDiadic {
public:
    ZUI_PLUG_TABLE(ZUI_XOR_PLUGS)
    ZuiXor();
    ~ZuiXor() override;
    int eval(ZuiPlug* p) override;
    void composite(ZuiIBuf& dst, const ZuiIBuf& src, int width, int bytes, int mask,
                   int bgPixel) override;
    ZUI_NODE_CLASS();

private:
    bool m_useMatte = false; // useMatte as the kernel reads it
};

// Script function: an Xor under the current root of `foreground` and `background`, its clip
// mode and useMatte set from the texts; answers its output.
ZUI_CREATOR_DECL(Xor, ZUI_MONADIC_PLUGS, ZUI_DIADIC_PLUGS, ZUI_XOR_PLUGS);
