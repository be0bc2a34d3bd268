// The crop operator: cuts a rectangle out of its input, or extends the input with zeros
// where the rectangle reaches beyond it, and always declares a matte channel so that the
// added area is transparent. Properties "Left", "Right" (columns), "Bottom", "Top" (lines,
// line 0 first) and "Relative" (non-zero: "Right" and "Top" are a width and a height).
#pragma once

#include "ILfx.h"

class ILcrop : public ILfx {
public:
    ILcrop();

    int initFX(float t) override;
    int initROI(ILroi* roi) override;
    int readline(ILline* line) override;
    int skipline(int n) override;
    ILfx* instanciate() override { return new ILcrop; }

    int left, right, bottom, top;
    int row; // next output line, relative to the first line of the input's region

private:
    void clear(ILline* line, long from, long count) const;
};
