// The SGI reader node: serves strips of an SGI file (ZuxSgiTranslator.h) straight from the
// file, in 8 or 16 bits as stored. Verbatim rows are read from the requested column on;
// run-length scanlines are visited in rising file offset, so a strip reads the file forwards
// once. The file's planes map to channels: 1 plane grey (green), 2 alpha and grey, 3 red,
// green and blue, 4 those and alpha. Rows and columns outside the image are the background.
#pragma once

#include "ZuiFile.h"
#include "ZuxImageReader.h"
#include "ZuxSgiHeader.h"

#include <cstdint>
#include <vector>

class ZuiStrip;

class ZuxSgiReader : public ZuxImageReader {
public:
    // "ZuxSgiReader", registered under "ZuxImageReader".
    ZUI_NODE_CLASS();

    ZuxSgiReader();
    ~ZuxSgiReader() override;

    // The start offsets of the run-length scanlines (plane × y size + row), empty before the
    // first pixel request or for a verbatim file.
    const std::vector<uint32_t>& getPositionTable() const { return m_starts; }
    // The channel mask of z planes: 4, 5, 14, 15, or 0 for any other number.
    static int maskOfPlanes(int z);
    // The channel (0 alpha, 1 blue, 2 green, 3 red) of plane p of a file of z planes.
    static int componentOfPlane(int z, int p);

private:
    void forgetFile() override;
    void readHeaderOnce() override;
    ZuiIBuf* serve() override;
    void headerDefaults();
    bool readCompressionTables();
    void readBuffer();
    template <class T> bool readRows(const ZuiStrip& in);
    template <class T> bool readScanLine(int row, int plane, T* dst, int x1, int x2);
    void failRead(const char* message, int value);

    ZuiFile m_file;
    ZuxSgiHeader m_header;
    bool m_failed = false, m_headerRead = false, m_tablesRead = false, m_little = false;
    uint64_t m_fileLength = 0;
    std::vector<uint32_t> m_starts, m_lengths, m_sorted;
    std::vector<unsigned char> m_row;
};
