// The Cineon reader node: delivers a Cineon file (ZuxCineonHeader.h) as a 16-bit image of
// one (grey, in green), three or four channels, strip by strip, and hands the file's film
// header on as the attachment "CineonFilmInfo".
//
// The image as stored is answered on the hidden output "_oOut": its rows are read in the
// file's line order (the reader base's row order, TopRowFirst for files whose first line is
// the top row) straight into the request's memory (only the columns asked for, one seek and one read per row) and
// unpacked there in place, mirrored when the file's lines run right to left. The reader base
// turns files stored column by column by a quarter turn between "_oOut" and "Out".
//
// The `flavor` setting ("Standard" or "Matador / Illusion") decides the packing that is
// read (ZuxCineonTranslator::getPacking). The header is read whenever the identity is
// computed; a file whose image data would end past its end is refused then, so a strip read
// that comes up short means the file changed meanwhile: it is reported once and the rows it
// could not give are background.
#pragma once

#include "ZuiFile.h"
#include "ZuxCineonHeader.h"
#include "ZuxImageReader.h"

class ZuiOrient;

class ZuxCineonReader : public ZuxImageReader {
public:
    // "ZuxCineonReader", registered under "ZuxImageReader".
    ZUI_NODE_CLASS();

    ZuxCineonReader();
    ~ZuxCineonReader() override;
    int eval(ZuiPlug* p) override;

    ZuiIPlug* getRawOut() const { return m_oOut; }
    ZuiPlug* getFlavor() const { return m_flavor; }
    ZuiOrient* getOrient() const { return m_orient; }
    // The header in host order, with the orientation code as read (codes 4 to 7 rewritten);
    // zero after a failure.
    const ZuxCineonHeader& getHeader() const { return m_header; }

private:
    void forgetFile() override;
    // The identity reads the header, which decides the inner node's turn; without a file
    // name it shows "(null)" for it.
    ZuiName identity() override;
    // Reads and checks the header once per identity; the outcome is in the members.
    void readHeaderOnce() override;
    ZuiIBuf* serve() override;
    // Reads columns x1 to x2 of the file's line `line` (counted in the file's order) into dst.
    bool readRow(int line, int x1, int x2, uint16_t* dst);

    ZuiIPlug* m_oOut;
    ZuiPlug* m_flavor;
    ZuiOrient* m_orient;
    ZuiFile m_file;
    ZuxCineonHeader m_header;
    int m_error = 0;
    int m_headerRead = 0;
    // Set once a strip read came up short for this identity.
    int m_readFailed = 0;
};
