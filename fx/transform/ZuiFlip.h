// Flip: the image turned upside down. Row y of the output is row H - 1 - y of the input;
// size, depth, channels and background are the input's. An output strip needs the rows at the
// other end of the input, so Flip reads them through the tile cache (ZuiTCache.h), in cells as
// wide as the region and as high as the input's best strip: the input is pulled once per pass,
// from the top, and each strip's rows are read out of the cells upside down, and the
// cells no later strip needs released. The JPEG reader builds one inside itself to turn the
// rows of its files over, so a file is decoded once per pass.
#pragma once

#include "ZuiMatrix.h"
#include "ZuiTCache.h"

class ZuiFlip : public ZuiTCache {
public:
    ZuiFlip();
    ~ZuiFlip() override;
    int eval(ZuiPlug* p) override;
    ZUI_NODE_CLASS();

private:
    ZuiIBuf* serve();

    ZuiIRect m_outDod;
    ZuiIRect m_inRoi;
    ZuiM4f m_matrix = ZuiM4f::identity;
    ZuiPlug* m_transform;
};

ZUI_CREATOR_DECL(Flip, ZUI_MONADIC_PLUGS, ZUI_TCACHE_PLUGS);
