// The Targa writer node: writes every frame run-length encoded, as 32-bit colour with alpha
// (straight colour, the image's divided by its alpha, as the extension area's attributes type
// 3 declares), 24-bit colour or 8-bit grey (the green channel) by the channels asked for, bottom row
// first, row by row as the strips arrive (8-bit through an inner Bytes node), and ends it with
// a scan-line table, a TGA 2.0 extension area and footer, so that readers can reach any row
// directly. The frame is written under a temporary name that replaces the target only when
// the frame is complete: a failed or interrupted frame leaves what was there before.
#pragma once

#include "ZuxImageWriter.h"

#include <cstdint>
#include <string>
#include <vector>

class ZuiBytes;

class ZuxTgaWriter : public ZuxImageWriter {
public:
    // "ZuxTgaWriter", registered under "ZuxImageWriter".
    ZUI_NODE_CLASS();

    ZuxTgaWriter();
    ~ZuxTgaWriter() override;

    // The scan-line table, extension area and footer: false when a write failed.
    bool writeFooter();

    ZuiBytes* getBytes() const { return m_bytesNode; }

    // Encodes a row of n pixels (4 bytes each, compared whole) into out as run-length
    // packets of `bpp`-byte stored pixels (4: blue green red alpha, 3: blue green red, 1:
    // green); answers the bytes written, at most n * 5.
    static size_t encodeRow(const uint8_t* pixels, int n, int bpp, uint8_t* out);

protected:
    int channelMask() override;
    void closeFrame() override;
    // Opens the frame's file and writes the header.
    void startFile() override;
    void writeStrip(ZuiIBuf& strip) override;
    void releaseStrips() override;

private:
    // Writes n bytes to the frame's file: false with m_why set when it failed.
    bool put(const void* data, size_t n);

    ZuiBytes* m_bytesNode;
    std::string m_why;
    int m_rows = 0;
    int m_mask = 15, m_depth = 32;
    int m_width = 0, m_height = 0;
    unsigned long long m_offset = 0; // bytes written to the file
    std::vector<uint8_t> m_encoded;
    std::vector<unsigned long long> m_scanLines;
};
