// The YUV writer node: writes every frame as a raw 8-bit 4:2:2 video frame file
// (ZuxYuvTranslator.h) of the size its yuvFormat chooses: "PAL 720x576" (any text whose
// first three letters are "pal" in any case), "HDTV 1920x1080" (that text exactly) or
// otherwise "NTSC 720x486". It asks its input for exactly that frame, whatever the input's
// size, 8-bit through an inner Bytes node. yuvEncode 1 converts RGB to Y'CbCr with a
// [1/4, 1/2, 1/4] chroma filter; 0 stores the channels as they are (red as Y, green as Cb,
// blue as Cr, chroma averaged over each pixel pair).
//
// Strips arrive from the bottom row up and are encoded into one frame buffer; the strip
// that holds the top row writes the whole frame in one write, under a temporary name that
// replaces the target only once the frame is complete: a failed or interrupted frame
// leaves what was there before.
#pragma once

#include "ZuxImageWriter.h"

#include <cstdint>
#include <vector>

class ZuiBytes;

class ZuxYuvWriter : public ZuxImageWriter {
public:
    // "ZuxYuvWriter", registered under "ZuxImageWriter".
    ZUI_NODE_CLASS();

    ZuxYuvWriter();
    ~ZuxYuvWriter() override;

    ZuiPlug* getYuvFormat() const { return m_yuvFormat; }
    ZuiPlug* getYuvEncode() const { return m_yuvEncode; }
    ZuiBytes* getBytes() const { return m_bytesNode; }

    // The format a yuvFormat text chooses: 1 NTSC, 2 PAL, 3 HDTV.
    static int formatOf(const ZuiName& text);
    // The frame size of a format.
    static void frameSize(int format, int& width, int& height);

protected:
    // The format's controls are part of the identity, and the frame is the format's.
    ZuiName identity() override;
    void newIdentity() override;
    ZuiIRect frameRect() override;
    // Opens the frame's file.
    void startFile() override;
    void writeStrip(ZuiIBuf& strip) override;

private:

    ZuiPlug* m_yuvFormat;
    ZuiPlug* m_yuvEncode;
    ZuiBytes* m_bytesNode;
    std::vector<uint8_t> m_frameBuffer;
    bool m_verbatim = false;
    int m_format = 1, m_width = 720, m_height = 486;
};
