// ZuitpRSList: one shape of a RotoShape node (ZuitpRSList.h).
#include "ZuitpRSList.h"

ZuitpRSList::ZuitpRSList(const ZuiName& name, int index)
    : ZuiPlug(name, ZuiPlug::IntType, ZuiPlug::Input), shapeId(index), layer(index) {}

ZuitpRSList::~ZuitpRSList() {}
