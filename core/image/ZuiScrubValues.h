// A small square of colour samples picked around a point of an image (1 x 1 or 3 x 3), each
// sample four floats in the internal channel order (alpha, blue, green, red), row after row.
// The keyer plug-ins read the red, green and blue of the centre sample.
#pragma once

#include "ZuiBData.h"

class ZuiScrubValues {
public:
    // Two words that the image core leaves to the code that picks the samples.
    int user[2] = {0, 0};

    ZuiScrubValues() = default;
    ZuiScrubValues(const ZuiScrubValues&) = delete;
    ZuiScrubValues& operator=(const ZuiScrubValues&) = delete;

    // Sets the square's size: an even n is raised by one, and the result clamped to 1..3.
    // A new size clears all samples; the same size keeps them. Answers the size.
    int setDimension(int n);
    int getDimension() const { return m_dim; }

    // Sample i (0 to dim * dim - 1): four floats a, b, g, r; null without samples.
    float* sample(int i) const;
    // The centre sample, number (dim * dim) / 2.
    float* centre() const { return sample(m_dim * m_dim / 2); }

private:
    int m_dim = 0;
    ZuiBuffer m_samples;
};
