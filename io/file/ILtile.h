// One tile known to the reader of the native image stream (ILimageio.cpp).
#pragma once

#include <cstdint>

struct ILtile {
    enum { IN_STREAM = 0, IN_TMPFILE = 1, IN_MEMORY = 2, DECODED = 3 };
    ILtile* next;
    ILtile* prev;
    uint32_t id;   // chunk identifier
    uint32_t size; // payload bytes, without the tile header
    int state;
    long pos;      // in the stream or in the temporary tile file
    int x1, y1, x2, y2;
    uint8_t* data; // IN_MEMORY only
    int plane;     // 0 colour, 1 depth, 2 auxiliary
    uint32_t low;  // two-plane 16-bit colour: bytes of the low-byte payload, after the high one in data
};
