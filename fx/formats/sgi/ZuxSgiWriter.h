// The SGI writer node: writes the image it is given as an SGI file of 1, 3 or 4 planes of 8
// or 16 bits (float arrives as 16 bits through an inner Bytes node), run-length coded while
// `compression` is non-zero, else verbatim. The file is written under a temporary name that
// replaces the target only once the frame is complete. Strips arrive from the bottom row up:
// run-length scanlines are appended as they come, with their start and length tables written
// at the end; a verbatim file stores plane after plane, so plane 0 goes straight to the file
// and the others into anonymous temporary files appended when the top strip has arrived.
// A grey image with alpha is written as four planes, red, green and blue the grey; run-length
// coded, the grey scanline is stored once per row and shared by the three planes.
#pragma once

#include "ZuxImageWriter.h"
#include "ZuxSgiHeader.h"

#include <cstdint>
#include <vector>

class ZuiBytes;

class ZuxSgiWriter : public ZuxImageWriter {
public:
    // "ZuxSgiWriter", registered under "ZuxImageWriter".
    ZUI_NODE_CLASS();

    ZuxSgiWriter();
    ~ZuxSgiWriter() override;
    int eval(ZuiPlug* p) override;

    ZuiPlug* getCompression() const { return m_compression; }
    ZuiBytes* getBytes() const { return m_bytesNode; }

protected:
    // The temporary files of the planes and the tables and buffers of the frame go with it.
    void closeFrame() override;
    // Opens the frame's file and writes the header, and for a verbatim file of several
    // planes makes the temporary files of planes 1 to 3.
    void startFile() override;
    void writeStrip(ZuiIBuf& strip) override;

private:
    void prepareTmpfiles();
    template <class T> bool writeRows(const unsigned char* strip, int rows, int firstRow);
    bool closeUp();
    void closeTmpfiles();

    ZuiPlug* m_ourBytes;
    ZuiPlug* m_compression;
    ZuiBytes* m_bytesNode;
    int m_tmp[3] = {-1, -1, -1}; // planes 1 to 3 of a verbatim file
    ZuxSgiHeader m_header;       // host order
    std::vector<uint32_t> m_starts, m_lengths; // big-endian, as in the file
    std::vector<unsigned char> m_row;
    uint64_t m_position = 0; // where the next run-length scanline goes
    int m_width = 0, m_height = 0, m_bytes = 1, m_z = 1, m_active = 0;
    bool m_tmpReady = false;
    bool m_grey = false, m_rle = true;
};
