// Fit: scales its input to fit into xSize by ySize pixels, keeping its proportions.
//
// Stand-in: the fitting operator is not built yet, so this node has the class's plugs and
// passes its input through unchanged. The video file output builds it inside itself.
#pragma once

#include "ZuiClassName.h"
#include "ZuiFx.h"

class ZuiFit : public ZuiMonadic {
public:
    // "Fit", registered under "ZuiMonadic".
    ZUI_NODE_CLASS();

    ZuiFit();
    ~ZuiFit() override;

    ZuiPlug* getXSize() const { return m_xSize; }
    ZuiPlug* getYSize() const { return m_ySize; }

protected:
    ZuiPlug* m_xSize;
    ZuiPlug* m_ySize;
};
