// What the tests of the inner nodes of the matrix transforms (pan, scale, pre-filter, Fit)
// share: the node built directly, as its owner builds it.
#pragma once

#include "ZuiFx.h"

// A node of class T under `parent` reading `in`, at pixel units 1 as the matrix transforms
// set them on their inner nodes.
template <class T> T* innerAtUnitPixels(ZuiNode* parent, ZuiIPlug* in) {
    T* n = new T;
    n->setParent(parent);
    n->getSettings()->xPixelUnit()->set(1.0f);
    n->getSettings()->yPixelUnit()->set(1.0f);
    n->getIn()->connect(in);
    return n;
}
