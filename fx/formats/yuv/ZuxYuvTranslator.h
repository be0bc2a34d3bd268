// The YUV translator: raw, uncompressed 4:2:2 Y'CbCr video frames of the three standard
// video sizes, NTSC 720x486, PAL 720x576 and HDTV 1920x1080, as video-tape and frame-store
// software exchanges them. The file has no header: its exact size gives the frame size and
// the sample layout, one of nine (see frames). The reader (ZuxYuvReader.h) reads all nine;
// the writer (ZuxYuvWriter.h) writes the 8-bit layout of the size its yuvFormat chooses.
//
// The format name is "Yuv" with the extensions yuv and qtl; its twin ZuxPalTranslator reads
// the same files under "Pal" (pal, qnt) and writes PAL frames only. Both claim a file by its
// size alone, so they are registered before every other translator and a search by header
// asks them last.
#pragma once

#include "ZuxImageTranslator.h"

#include <cstdint>

class ZuiPlug;

class ZuxYuvTranslator : public ZuxImageTranslator {
public:
    ZuxYuvTranslator();
    int checkHeader(ZuiFile& file) const override;

    // The sample layouts, by their codes: 8-bit, 4 bytes per pixel pair (Cb Y0 Cr Y1);
    // 10-bit, the four samples of a pair as one 40-bit big-endian string of 5 bytes; 10-bit,
    // 16 bytes per 6 pixels, in four groups of three samples.
    enum Layout { Bits8 = 4, Bits10Packed = 5, Bits10Blocks = 6 };

    // One of the nine frame files.
    struct Frame {
        uint64_t fileSize;
        int width, height;
        int layout;    // a Layout
        int lineBytes; // bytes per file line
        int bytes;     // delivered bytes per channel: 1 for 8-bit, 2 for 10-bit
    };
    static const Frame frames[9];
    // The frame a file of `size` bytes holds, or null when the size is none of the nine.
    static const Frame* frameOfSize(uint64_t size);
    // The bytes of a line of `width` pixels in a layout.
    static int lineBytes(int width, int layout);
    // The header check of both translators: whether the file's size, found by seeking to its
    // end, is one of the nine. The file is left at its end.
    static int sizeCheck(ZuiFile& file);

    // The names of the writer's formats (the choices of its yuvFormat plug) and of the plug.
    static const ZuiName& ntscName();
    static const ZuiName& palName();
    static const ZuiName& hd1080Name();
    static const ZuiName& yuvFormatPlugNm();
    // The setting script.videoResolution, a string, made when the library is loaded.
    static ZuiPlug* videoResolution();
};

extern "C" {
// The writer's formats for parameter menus: "NTSC 720x486|PAL 720x576|HDTV 1920x1080".
const char* xfxGetYuvFormats();
}
