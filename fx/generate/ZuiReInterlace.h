// ReInterlace: with field rendering on and enableReInterlacing at 1 it keeps the rows of the
// first field pass and delivers the interlaced frame in the second; otherwise its output is
// its input.
//
// Stand-in: the field operators are not built yet, so this node has the class's plugs and
// passes its input through unchanged (a frame rendered in fields gets the second field's
// image). The file outputs build it inside themselves.
#pragma once

#include "ZuiClassName.h"
#include "ZuiFx.h"

class ZuiReInterlace : public ZuiMonadic {
public:
    // "ReInterlace", registered under "ZuiMonadic".
    ZUI_NODE_CLASS();

    ZuiReInterlace();
    ~ZuiReInterlace() override;

    ZuiPlug* getEnableReInterlacing() const { return m_enable; }

protected:
    ZuiPlug* m_enable;
};
