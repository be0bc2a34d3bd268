// ZuitpRSList: one shape of a RotoShape node (ZuitpRSList.h).
#include "ZuitpRSList.h"

#include "ZuitpVertex.h"

ZuitpRSList::ZuitpRSList(const ZuiName& name, int index)
    : ZuiPlug(name, ZuiPlug::IntType, ZuiPlug::Input), shapeId(index), layer(index) {}

ZuitpRSList::~ZuitpRSList() {
    // Each vertex leaves the ring as it goes.
    for (ZuitpVertex* v : vertices) delete v;
}
