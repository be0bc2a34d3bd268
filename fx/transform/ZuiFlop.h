// Flop: the image mirrored left to right. Column x of the output is column W - 1 - x of the
// input; size, depth, channels and background are the input's. A strip is answered from the
// same rows of the input: the input fills the consumer's strip with the mirrored columns,
// then every row is reversed in place on the workers.
#pragma once

#include "ZuiFx.h"
#include "ZuiMatrix.h"

class ZuiFlop : public ZuiMonadic {
public:
    ZuiFlop();
    ~ZuiFlop() override;
    int eval(ZuiPlug* p) override;
    ZUI_NODE_CLASS();

private:
    ZuiIBuf* serve();

    ZuiIRect m_outDod;
    ZuiIRect m_inRoi;
    ZuiM4f m_matrix = ZuiM4f::identity;
    ZuiPlug* m_transform;
};

ZUI_CREATOR_DECL(Flop, ZUI_MONADIC_PLUGS);
