// Flip: the image turned upside down. Row y of the output is row H - 1 - y of the input;
// size, depth, channels and background are the input's. An output strip needs the rows at
// the other end of the input: the node asks its input for the mirrored rows straight into
// the consumer's strip and then reverses the strip's row order in place. Its result passes
// through an image cache of its own. The JPEG reader builds one inside itself to turn the
// rows of its files over.
#pragma once

#include "ZuiFx.h"
#include "ZuiMatrix.h"

class ZuiFlip : public ZuiCMonadic {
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
    ZuiIBuf m_desc; // the mirrored rows asked of the input
};

extern "C" {
ZuiIPlug* Flip(ZuiPlug* In);
}
