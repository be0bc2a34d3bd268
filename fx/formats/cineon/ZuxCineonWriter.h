// The Cineon writer node: writes the image it is given (16-bit through an inner Bytes node)
// as a Cineon file (ZuxCineonHeader.h) with one, three or four channels in the packing that
// the flavor gives, bottom row first or top row first, under a temporary name that replaces
// the target only once the file is complete. Strips arrive from the bottom row up: a
// bottom-up file is filled as they come; a top-down one collects its rows in an anonymous
// scratch file and copies them into the image file from the top row down once the last
// strip has arrived. One strip buffer serves the packing and the final copy.
#pragma once

#include "ZuxImageWriter.h"

#include <cstdint>
#include <vector>

class ZuiBytes;
class ZuxCineonHeader;

class ZuxCineonWriter : public ZuxImageWriter {
public:
    // "ZuxCineonWriter", registered under "ZuxImageWriter".
    ZUI_NODE_CLASS();

    ZuxCineonWriter();
    ~ZuxCineonWriter() override;
    int eval(ZuiPlug* p) override;

    ZuiPlug* getOrientation() const { return m_orientation; }
    ZuiPlug* getForceTopDown() const { return m_forceTopDown; }
    ZuiPlug* getFlavor() const { return m_flavor; }
    ZuiBytes* getBytes() const { return m_bytesNode; }

    // The number of channels written for a channel mask: 4 for 1, 5 and 15, 1 for 4 (grey,
    // taken from green), else 3.
    static int channelsFor(int mask);
    // Fills a header for a width x height image (every byte not named zero): the file name
    // cut to 99 characters, the date and time of `when` in local time, the film header when
    // given (1024 bytes). In host order.
    static void buildHeader(ZuxCineonHeader& h, int width, int height, int channels, int packing,
                            bool topDown, const char* fileName, long when,
                            const void* filmHeader);

protected:
    // The controls that shape the file are part of the identity: changing one writes the
    // file again.
    ZuiName identity() override;
    // The scratch file of a top-down file goes with the frame's file.
    void closeFrame() override;
    // Opens the files and writes the header.
    void startFile() override;
    void stripMemory(void*& colour, float*& depth, int& colourSkip, int& depthSkip, int y,
                     int n) override;
    void writeStrip(ZuiIBuf& strip) override;
    void releaseStrips() override;

private:
    // Packs one row of four 16-bit channels per pixel (alpha, blue, green, red) to `out`,
    // which may be the row itself; answers the bytes produced. Three-per-word packing of one
    // or four channels carries its partial word in m_word over to the next row. greenOnly:
    // the row holds the grey values alone, one 16-bit value per pixel.
    size_t packRow(const uint16_t* px, uint8_t* out, bool greenOnly = false);
    // The bytes of one row in the scratch file: packed rows, or for three per word with one
    // or four channels the row's raw values (packed only in the final copy).
    size_t scratchRowBytes() const;
    bool packsLate() const;
    bool put(const void* data, size_t n);
    bool finish();

    ZuiPlug* m_orientation;
    ZuiPlug* m_forceTopDown;
    ZuiPlug* m_flavor;
    ZuiBytes* m_bytesNode;
    std::vector<unsigned char> m_strip;
    bool m_topDown = true;
    int m_tempFd = -1; // the anonymous scratch file of a top-down file
    int m_width = 0, m_height = 0, m_channels = 3, m_packing = 5;
    uint32_t m_word = 0;
    uint64_t m_samples = 0;
};
