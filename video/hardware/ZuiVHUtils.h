// Two small static toolboxes of the video code. ZuiVHUtils: a tick clock, unique numbers,
// the free space of a disk, fast copy and fill, and one RGB colour as a pair of 4:2:2 video
// pixels. ZuiTextBlit: digits and colons (timecode text such as 01:00:00:00) drawn into an
// 8-bit plane of a frame buffer with a built-in 7 by 7 font. Everything is reentrant.
#pragma once

#include <cstdint>

class ZuiVHUtils {
public:
    // The ticks per second of getClock, read once when the library loads.
    static int64_t frequency;

    // A monotonic high-resolution tick count.
    static int64_t getClock();
    static int64_t getFrequency();
    // The clock in milliseconds.
    static double getClockMilliseconds();
    // A number taken from the tick counter that no other call in the process answers.
    static uint64_t getUID();
    // The free space, in whole megabytes, of the file system that holds the path (or would
    // hold it: a path not made yet is measured at its nearest existing directory); -1 when
    // it cannot be measured.
    static int getDiskFreeMB(const char* path);
    static void* fastMemcpy(void* dst, const void* src, unsigned int bytes);
    // Stores the 32-bit value into every word of the first bytes (a multiple of 4) bytes.
    static void* fastMemset32(void* dst, int value, unsigned int bytes);
    // The colour 0xRRGGBB as two equal 4:2:2 pixels, bytes Cb Y Cr Y in memory: BT.601
    // luma at video levels (16 to 235), chroma at 75 per cent saturation.
    static uint32_t pixelRGB2CrY1CbY2(unsigned int rgb);
};

class ZuiTextBlit {
public:
    // The font: 11 glyphs (the digits, then the colon) of 7 rows of 7 characters, '@' ink
    // and '.' background; glyph g's row r is chars[7 * g + r].
    static const char* const chars[77];

    // Draws a character with its top left corner x glyph pixels of `scale` bytes each and y
    // lines of rowBytes bytes into the buffer: each ink pixel sets `scale` bytes to value, on
    // line 2r and 2r + 1 with doubleLines, else on line r; background is left as it was. A
    // digit draws itself, any other character (a space too) a colon.
    static void blitChar(char c, void* buffer, int x, int y, int rowBytes, int scale,
                         unsigned char value, bool doubleLines);
    // Draws the characters of the text in cells of 8 glyph pixels from x; nothing for null.
    static void blitText(const char* text, void* buffer, int x, int y, int rowBytes, int scale,
                         unsigned char value, bool doubleLines);
};
