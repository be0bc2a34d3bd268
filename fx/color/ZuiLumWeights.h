// The luminance weights of red, green and blue that the saturation, monochrome and luminance
// contrast operators share.
#pragma once

struct ZuiLumWeights {
    static constexpr float red = 0.3f;
    static constexpr float green = 0.59f;
    static constexpr float blue = 0.11f;
};
