// The field re-interlacing node that every output node keeps between its input and what it
// writes. What is here is its class, its plugs and the pass-through of a node that does not
// re-interlace: the merging of the two field passes into one frame is not built yet, so the
// node hands on each pass's image unchanged whatever enableReInterlacing says.
#pragma once

#include "ZuiClassName.h"
#include "ZuiFx.h"

class ZuiReInterlace : public ZuiMonadic {
public:
    // "ZuiReInterlace", registered under "ZuiMonadic"; no script function makes it.
    ZUI_NODE_CLASS();

    ZuiReInterlace();
    ~ZuiReInterlace() override;

    ZuiPlug* getEnableReInterlacing() const { return m_enable; }

private:
    ZuiIPlug* m_icIn;
    ZuiPlug* m_enable;
    ZuiPlug* m_fieldMode;
    ZuiPlug* m_riWidth;
    ZuiPlug* m_riHeight;
    ZuiPlug* m_riBytes;
};
