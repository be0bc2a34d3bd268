// ZuitpRSList: one shape of a RotoShape node. An entry is a plug only for its name and its
// allocation from the plug pool (which serves the larger derived size from its temporary
// pool); the node keeps its entries in its own shape list, never among its plugs.
//
// The entry owns the shape's vertices in ring order, and holds the shape's place in the drawing order, the handle of its transform box
// and its animated centre's start values.
#pragma once

#include "ZuiPlug.h"

#include <vector>

class ZuitpVertex;

class ZuitpRSList : public ZuiPlug {
public:
    // An empty shape named `name` with the initial values of a new shape: rotate handle at
    // angle 0 and length 50, centre (100, 100), shape index and layer `index`.
    ZuitpRSList(const ZuiName& name, int index);
    ~ZuitpRSList() override;

    // The vertices of the ring, in order; the entry owns them.
    int getNbVertices() const { return int(vertices.size()); }
    std::vector<ZuitpVertex*> vertices;

    float rotAngle = 0;
    float rotLength = 50;
    float centerX = 100;
    float centerY = 100;
    int shapeId = 0;
    int layer = 0;
};
