// What a Targa file says of its alpha, as both Targa readers take it (the translator of
// libzufx and the converter of libzuxt): the attributes type of a TGA 2.0 extension area, and
// the alpha bits of the image descriptor. Inside the system colour is premultiplied.
#pragma once

#include <cstdint>

// Attributes types (byte 494 of the extension area) the readers and writers use.
enum : int {
    ZuxTgaNoExtension = -1, // no TGA 2.0 footer, or an extension area too short to say
    ZuxTgaStraight = 3,     // "useful alpha": straight colour
    ZuxTgaPremultiplied = 4,
    ZuxTgaOwnOlder = 8, // what this system's Targa writer wrote before it wrote 3: premultiplied
};

// The offsets of the footer's fields and of the extension area's attributes type.
const int kZuxTgaFooterSize = 26;
const int kZuxTgaAttributesAt = 494;
const int kZuxTgaExtensionSize = 495;

// Whether stored pixels (or colour-map entries) of `bits` bits hold straight colour, to be
// multiplied by their alpha on reading. 32-bit pixels do unless the attributes type says the
// colour is premultiplied (4, or this system's older files, 8): a file without extension area
// or with any other type is straight, as other readers take it. 15 and 16-bit words do only
// when the descriptor gives them an alpha bit (without one their top bit is no alpha); other
// sizes carry no alpha.
inline bool zuxTgaStraightAlpha(int bits, int descriptor, int attributes) {
    if (attributes == ZuxTgaPremultiplied || attributes == ZuxTgaOwnOlder) return false;
    if (bits == 32) return true;
    if (bits == 15 || bits == 16) return (descriptor & 15) != 0;
    return false;
}
