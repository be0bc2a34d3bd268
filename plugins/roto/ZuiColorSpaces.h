// The arithmetic behind the colour group control: hexcone hue, saturation and value to RGB
// and back, and the eight one-dimensional coordinates a colour can be edited along (its
// spaces): red, green, blue, hue, the average (r + g + b) / 3, the balance b - r, saturation,
// and the balance (r + b) / 2 - g.
//
// ZuiColorSpaces keeps the coordinates a colour had when it was last converted (its cache),
// so that setting one coordinate holds the others exactly where they were: a slider drag
// moves a colour along one coordinate only. Values are 32-bit floats and nothing clamps them
// (negative balances and values above 1 pass through).
#pragma once

// Hexcone hue (a fraction of the circle), saturation and value to RGB. A grey (s 0) is v
// whatever the hue; hue 1 is hue 0; a hue at or below -1/6 or above 1 writes nothing, and a
// hue between -1/6 and 0 extrapolates the first sixth.
void HSV2RGB(float* r, float* g, float* b, float h, float s, float v);
// RGB to hexcone hue (0 <= h < 1), saturation and value max(r, g, b) (the third result is
// the value, not a lightness). A grey, or a colour whose largest channel is not above 0, has
// hue 0.
void RGB2HSL(float* h, float* s, float* l, float r, float g, float b);

class ZuiColorSpaces {
public:
    // The spaces by index, as the control stores them (its radio buttons are laid out r, g,
    // b, h, s, v, t, m).
    enum Space { Red, Green, Blue, Hue, Average, Balance, Saturation, Magenta, NbSpaces };

    // Refreshes the cache from the colour and writes the colour's coordinate in the current
    // space to out (nothing for an index outside the spaces). In the saturation space a grey,
    // which has no hue, keeps the cached hue (the hue of the colour before it).
    void RGB2MySpace(float* out, float r, float g, float b);
    // Sets the colour so that its coordinate in the current space is x, the other
    // coordinates held at their cached values; writes only the channels it changes.
    void mySpace2RGB(float* r, float* g, float* b, float x);

    int space() const { return m_space; }
    void setSpace(int space) { m_space = space; }

private:
    int m_space = Red;
    // b - r, (r + b) / 2 - g, (r + g + b) / 3, and hue, saturation and value.
    float m_t = 0, m_m = 0, m_a = 0, m_h = 0, m_s = 0, m_v = 0;
};
