// The YUV reader node: serves strips of a raw video frame file (ZuxYuvTranslator.h), 8-bit
// frames in 8-bit channels and 10-bit ones in 16-bit channels, as red, green and blue. The
// file's first line is the image's top row: the rows are filled in the file's order, which
// the reader base turns into the system's (TopRowFirst). Each buffer row costs one seek and one read of
// its file line, decoded straight into the request when it spans the frame's width; a
// narrower request decodes whole lines beside and copies its columns. yuvDecode 1 converts
// to RGB, 0 puts the components in the channels as they are (Y red, Cb green, Cr blue).
// Rows and columns outside the frame are the background.
#pragma once

#include "ZuiFile.h"
#include "ZuxImageReader.h"

#include <cstdint>
#include <vector>

class ZuxYuvReader : public ZuxImageReader {
public:
    // "ZuxYuvReader", registered under "ZuxImageReader".
    ZUI_NODE_CLASS();

    ZuxYuvReader();
    ~ZuxYuvReader() override;

    ZuiPlug* getYuvDecode() const { return m_yuvDecode; }
    // The layout of the file read (ZuxYuvTranslator::Layout); meaningful once Out's size was
    // asked for and the file was a frame.
    int getLayout() const { return m_layout; }

private:
    void forgetFile() override;
    ZuiName identity() override;
    void readHeaderOnce() override;
    ZuiIBuf* serve() override;
    void readBuffer();
    // Reads the file's line `line` (the first at the top) and decodes columns x1 to x2 of it
    // into row, pixels of T; false, with the failure reported, when the file could not give it.
    template <class T> bool readRow(int line, int x1, int x2, T* row);
    void failRead();

    ZuiPlug* m_yuvDecode;
    ZuiFile m_file;
    // The decoded row of a narrow request, then the raw line.
    std::vector<uint8_t> m_scratch;
    // The samples of an unpacked 10-bit line.
    std::vector<uint16_t> m_samples;
    bool m_failed = false, m_headerRead = false, m_verbatim = false;
    int m_layout = 4, m_lineBytes = 0;
};
