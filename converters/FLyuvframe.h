// The geometry of 8-bit 4:2:2 video frames shared by the YUV and QNT converters and the
// recorder driver: 720 pixels a line, 1440 bytes a line, 486 lines (NTSC) or 576 (PAL).
#pragma once

enum {
    FLyuvWidth = 720,
    FLyuvLineBytes = 1440,
    FLyuvNtscLines = 486,
    FLyuvPalLines = 576
};
