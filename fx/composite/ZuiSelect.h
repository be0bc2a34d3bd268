// Select: passes on one of its image inputs, picked by number ("branch": 1 is "In", 2 the
// first added branch, and so on; below 1 counts as 1, beyond the last input as the last).
//
// Stand-in: the switching operators are not built yet, so this node has the class's plugs
// and its branch inputs but always passes "In" on. The video file output builds it inside
// itself to choose between its sizing modes.
#pragma once

#include "ZuiClassName.h"
#include "ZuiFx.h"

#define ZUI_SELECT_PLUGS(P) P(Branch, "branch", Int, "1", 0)

class ZuiSelect : public ZuiMonadic {
public:
    ZUI_PLUG_TABLE(ZUI_SELECT_PLUGS)
    // "Select", registered under "ZuiMonadic".
    ZUI_NODE_CLASS();

    ZuiSelect();
    ~ZuiSelect() override;

    // Adds one more image input, read from `from`; 0, or -1 when the connection failed.
    int addBranch(ZuiIPlug* from);
    // The image inputs after "In", in the order they were added.
    const ZuiPArray<ZuiIPlug>& getBranches() const { return m_branches; }

protected:
    ZuiPArray<ZuiIPlug> m_branches;
};
