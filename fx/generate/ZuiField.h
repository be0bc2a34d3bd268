// Field: one field of an interlaced frame as an image of half the height: output row y is
// input row 2y + p, counting rows from the bottom. `field` 1 keeps the field with the top row,
// 0 the other one, whatever the parity of the height. The counterpart of Interlace's merge
// mode. Each output row is requested from the input straight into the output's memory.
#pragma once

#include "ZuiClassName.h"
#include "ZuiFx.h"

#define ZUI_FIELD_PLUGS(P) P(Field, "field", Int, "0", 0)

class ZuiField : public ZuiMonadic {
public:
    ZUI_PLUG_TABLE(ZUI_FIELD_PLUGS)
    // "Field", registered under "ZuiMonadic".
    ZUI_NODE_CLASS();

    ZuiField();
    ~ZuiField() override;
    int eval(ZuiPlug* p) override;

private:
    ZuiIBuf* serve();

    int m_parity = 0; // the parity of the input rows kept, settled with the identity
    ZuiIBuf m_row;
    ZuiIRect m_roi, m_dod;
};
