// Select (stand-in until the switching operators are built: passes "In" on).
#include "ZuiSelect.h"

#include <string>

ZUI_DEFINE_NODE_CLASS(ZuiSelect, "Select", ZuiMonadic);

ZuiSelect::ZuiSelect() {
    addPlugs();
    m_out->connect(m_in);
}

ZuiSelect::~ZuiSelect() {}

int ZuiSelect::addBranch(ZuiIPlug* from) {
    const std::string name = "In" + std::to_string(m_branches.getCount() + 2);
    ZuiIPlug* in = new ZuiIPlug(ZuiName(name.c_str()), ZuiPlug::Input);
    addPlug(in);
    m_branches.append(in);
    return from ? in->connect(from) : 0;
}
