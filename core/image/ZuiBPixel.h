// The background pixel of an image: the value of every pixel outside its domain of
// definition. Five floats in the internal channel order (alpha, blue, green, red) and depth.
#pragma once

struct ZuiBPixel {
    float a = 0, b = 0, g = 0, r = 0, z = 0;

    // All five values 0: used wherever an image has no background pixel of its own.
    static const ZuiBPixel nullBPixel;

    constexpr ZuiBPixel() = default;
    constexpr ZuiBPixel(float aa, float bb, float gg, float rr, float zz = 0)
        : a(aa), b(bb), g(gg), r(rr), z(zz) {}

    // Colour channel i of the internal order: 0 alpha, 1 blue, 2 green, 3 red.
    float channel(int i) const { return i == 0 ? a : i == 1 ? b : i == 2 ? g : r; }

    bool operator==(const ZuiBPixel& o) const {
        return a == o.a && b == o.b && g == o.g && r == o.r && z == o.z;
    }

    // Rounds the four colour values to what a channel of the depth can hold (bytes 2 or 3:
    // 16-bit, above 3: float, which is left alone, else 8-bit) and clamps them to 0..1.
    // Depth is not changed.
    void quantize(int bytes);
};
