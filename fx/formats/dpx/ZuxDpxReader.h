// The DPX reader node: a single image element of 10-bit unsigned red, green and blue
// samples, one pixel per 32-bit word, without run-length encoding, rows stored top first
// (orientation 0) or bottom first (2), in either byte order ("SDPX" big-endian, "XPDS"
// little-endian). It delivers a 16-bit RGB image strip by strip, reading each row straight
// into the request's memory in the file's row order, which the reader base turns into the
// system's (TopRowFirst for orientation 0). Everything else is refused with a reason.
//
// The header is read once per identity, when a value first needs it; asking only for the
// identity opens no file. A file whose image data would end past its end is refused when the
// header is read, so a strip read that comes up short means the file changed meanwhile: it is
// reported once and the rows it could not give are background.
#pragma once

#include "ZuiFile.h"
#include "ZuxDpxFile.h"
#include "ZuxImageReader.h"

class ZuxDpxReader : public ZuxImageReader {
public:
    // "ZuxDpxReader", registered under "ZuxImageReader".
    ZUI_NODE_CLASS();

    ZuxDpxReader();
    ~ZuxDpxReader() override;

    const ZuxDpxFile& getHeader() const { return m_header; }
    int getError() const { return m_error; }

private:
    void forgetFile() override;
    // Without a file name, the identity shows "(null)" for it.
    ZuiName identity() override;
    // Reads and checks the header once per identity; the outcome is in the members.
    void readHeaderOnce() override;
    ZuiIBuf* serve() override;
    // Reads a value at the current position in the file's byte order; sets m_error and
    // answers false when fewer bytes arrive.
    template <class T> bool dpx_read(T& v);
    bool dpx_read(void* bytes, size_t n);
    // Reads n words to the start of dst and widens them, from the last to the first, into
    // the red, green and blue of the 16-bit pixels at dst; alpha gets the background.
    bool dpx_readPixels(uint16_t* dst, int n);
    // Reads one row segment of file row `row`, in the file's order (ZuxRawRows.h).
    bool readRow(int row, int x1, int x2, uint16_t* dst);

    ZuiFile m_file;
    ZuxDpxFile m_header;
    int m_error = 0;
    int m_headerRead = 0;
    int m_bigEndian = 1;
    // Whether a short read of this identity was reported.
    int m_reported = 0;
};
