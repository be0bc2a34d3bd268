// The settings plug of image operators: one hidden compound plug named "settings" whose
// members hold the rendering settings an operator takes from its enclosing group (the script
// document or a group operator): quality, the pixel units in x and y, the render switch and
// the cache mode. Each member inherits from the same-named member of the nearest ancestor
// node that has one, so a setting changed on a script reaches every operator under it; a
// value written to a member replaces the inherited one. What the values mean belongs to the
// image operators.
#pragma once

#include "ZuiPlug.h"

class ZuiSPlug : public ZuiPlug {
public:
    // The plug and its five members: quality 1, xPixelUnit 1, yPixelUnit 1, render 0,
    // cacheMode 2. The members are made the first time any of them is asked for.
    ZuiSPlug();

    ZuiPlug* quality() const { return getNthChild(0); }
    ZuiPlug* xPixelUnit() const { return getNthChild(1); }
    ZuiPlug* yPixelUnit() const { return getNthChild(2); }
    ZuiPlug* render() const { return getNthChild(3); }
    ZuiPlug* cacheMode() const { return getNthChild(4); }

    ZUI_CLASS_NAME();

protected:
    void makeChildren() override;
};
