// DeInterlace: with de-interlacing on, rebuilds a whole frame from one field of its input,
// the field being rendered when the script renders fields.
//
// Stand-in: until the field operators are built, this node has the class name and the
// "deInterlacing" plug of the real one but passes its input through unchanged whatever the
// plug says. The file input puts one after its reading.
#pragma once

#include "ZuiClassName.h"
#include "ZuiFx.h"

class ZuiDeInterlace : public ZuiMonadic {
public:
    // "DeInterlace", registered under "ZuiMonadic".
    ZUI_NODE_CLASS();

    ZuiDeInterlace();
    ~ZuiDeInterlace() override;

    ZuiPlug* getDeInterlacing() const { return m_deInterlacing; }

private:
    ZuiPlug* m_deInterlacing;
};
