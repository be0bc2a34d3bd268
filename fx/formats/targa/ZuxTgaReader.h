// The Targa reader node: delivers a Targa file as an 8-bit image of four channels, straight
// on Out, in strips of rows.
//
// Rows are filled in the file's row order, which the reader base turns into the system's
// (TopRowFirst for files stored top to bottom, descriptor bit 5); rows stored right to left
// are turned here. Raw files, and run-length files that end with a scan-line table (a TGA
// 2.0 footer whose extension area names the offset of every stored row, as the writer of
// ZuxTgaWriter.h leaves), are read by random access: only the rows and columns asked for,
// from the image's bottom row up. Other run-length files are decoded in file order: rows
// stored bottom to top continue from the last decoded row (a request below it starts the
// file again), rows stored top to bottom are decoded once into a row cache of whole rows,
// which serves every later strip and column range.
//
// Stored forms convert as the format's writers use them: the five bits of each colour of 15
// and 16-bit words widen to full scale (31 gives 255) wherever they are stored; 8-bit grey in
// raw rows fills all four channels, in packets only green (the others full). Straight colour
// (as the extension area's attributes type, or its absence, says: ZuxTgaAlpha.h) is multiplied
// by its alpha where the image delivers alpha. A colour map index past the map gives a pixel of zeros. Images the reader cannot
// convert (colour maps of 8-bit entries, unknown pixel depths) report no channels and
// deliver the background.
#pragma once

#include "ZuiFile.h"
#include "ZuxImageReader.h"

#include <cstdint>
#include <vector>

class ZuxTgaReader : public ZuxImageReader {
public:
    // "ZuxTgaReader", registered under "ZuxImageReader".
    ZUI_NODE_CLASS();

    ZuxTgaReader();
    ~ZuxTgaReader() override;
    int eval(ZuiPlug* p) override;

    // How a stored pixel was met: its conversion depends on it.
    enum Form { RawRow, RawPacket, RunPacket };

    // Back to the first stored row.
    void rewind();
    void readColorMap();
    // Decodes the packets of one stored row from the current file position, delivering its
    // columns xStart .. xEnd-1 into dst (4 bytes a pixel); with wholeRow 0 it stops reading
    // at column xEnd, otherwise it consumes the whole row. 0, or -1 when the file failed.
    int getRLE(uint8_t* dst, int xStart, int xEnd, int wholeRow);

    int hasColorMap() const { return m_header[1]; }
    int isRLE() const { return m_header[2] & 8; }
    int needFlip() const { return (m_header[17] >> 5) & 1; }
    int needFlop() const { return (m_header[17] >> 4) & 1; }
    int canSeek() const { return !isRLE() || !m_scanTable.empty(); }

    int getWidth() const { return m_width; }
    int getHeight() const { return m_height; }
    int getChannels() const { return m_mask; }

private:
    // Closes the file and forgets the tables, the row cache and any error.
    void forgetFile() override;
    // Reads the header, the footer and the scan-line table; the file stays open.
    void readHeaderOnce() override;
    ZuiIBuf* serve() override;
    void fail(const char* fmt, ...);
    void failHeader();
    // The background in row y of a strip from its column x1 + from on; in n pixels of a row.
    void fillRow(const ZuiStrip& in, int y, int from) const;
    void fillPixels(uint8_t* dst, int n) const;
    // The delivery of stored row s's columns x1 .. x2-1 into the strip, whose rows are stored
    // rows (the reader base's rowRequest), by random access: false when the strip has to end.
    bool readRowAt(const ZuiStrip& in, int s);
    // The sequential paths, into a strip of stored rows.
    void readBottomUp(const ZuiStrip& in);
    void readTopDown(const ZuiStrip& in);
    // Stored columns of image columns x1 .. x2-1, and the copy of decoded columns into an
    // output row in image order.
    void storedColumns(int x1, int x2, int& s1, int& s2) const;
    void place(const uint8_t* decoded, int n, uint8_t* out) const;
    // Converts n stored pixels, premultiplied; convertStored as the file holds them.
    void convert(const uint8_t* src, int n, uint8_t* dst, Form form) const;
    void convertStored(const uint8_t* src, int n, uint8_t* dst, Form form) const;
    bool decodable() const;

    // Buffered reading from the open file.
    bool seekTo(long long offset);
    bool readBytes(void* dst, size_t n);
    bool skipPixels(long long n);
    int readByte() {
        if (m_ioPos < m_ioLen) return m_io[m_ioPos++];
        uint8_t b;
        return readBytes(&b, 1) ? b : -1;
    }

    ZuiFile m_file;
    uint8_t m_header[18] = {};
    int m_depth = 0;
    int m_bpp = -1;           // bytes per stored pixel, -1 for an unknown depth
    long long m_rowBytes = 0; // bytes per stored raw row
    long long m_dataStart = 0;
    int m_mapLength = 0, m_mapEntryBits = 0;
    int m_attributes = -1;      // the extension area's attributes type (ZuxTgaAlpha.h)
    bool m_premultiply = false; // straight colour, multiplied by its alpha
    bool m_headerRead = false;
    bool m_error = false;
    int m_row = 0;            // the next stored row of a sequential read
    bool m_ended = false;     // a sequential read met the end of the file
    int m_decoded = 0;        // the pixels the last getRLE delivered
    std::vector<uint8_t> m_colorTable; // 4 bytes an entry, in delivered order
    bool m_mapRead = false;
    std::vector<uint32_t> m_scanTable;
    std::vector<uint8_t> m_rowBuf;   // stored bytes of raw rows
    std::vector<uint8_t> m_turnBuf;  // rows stored right to left, before they are turned
    std::vector<uint8_t> m_rowCache; // whole stored rows of a top-to-bottom file, from row 0
    int m_cachedRows = 0;            // stored rows held by the row cache
    bool m_cacheEnded = false;       // the file ended before the cache: the rest is background

    // The read buffer: bytes m_ioPos .. m_ioLen of m_io are the file's from m_ioBase + m_ioPos.
    std::vector<uint8_t> m_io;
    size_t m_ioPos = 0, m_ioLen = 0;
    long long m_ioBase = 0;
};
