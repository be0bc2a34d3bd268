// The fit operator: scales its input uniformly, keeping the pixel proportions, until it fits
// inside "XSize" x "YSize", and centres the result in an image of exactly that size, with
// an inner resampler ("XFilter", "YFilter" are handed to it) followed by an inner crop. An
// input already of that size passes through with no inner operators.
#pragma once

#include "ILfx.h"

class ILcrop;
class ILresampler;

class ILfit : public ILfx {
public:
    ILfit();
    ~ILfit() override;

    // Deletes the inner operators; the fit passes its input through until the next initFX
    // needs them again.
    void reset();

    int initFX(float t) override;
    int initROI(ILroi* roi) override;
    int readline(ILline* line) override;
    int skipline(int n) override;
    ILfx* instanciate() override { return new ILfit; }

    ILresampler* resampler;
    ILcrop* crop;
};
