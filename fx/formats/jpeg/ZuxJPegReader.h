// The JPEG reader node: decodes a JPEG forward, scanline by scanline, into the hidden image
// "_flipOut" in file order (row 0 the first scanline, 8-bit channels), which an inner Flip
// turns over into the system's bottom-up order. A request above the current scanline starts
// the file again; rows below it are decoded and dropped.
#pragma once

#include "ZuiFile.h"
#include "ZuxImageReader.h"
#include "ZuxJPegTranslator.h"

#include <vector>

class ZuiFlip;

class ZuxJPegReader : public ZuxImageReader {
public:
    // "ZuxJPegReader", registered under "ZuxImageReader".
    ZUI_NODE_CLASS();

    ZuxJPegReader();
    ~ZuxJPegReader() override;

    ZuiIPlug* getFlipOut() const { return m_flipOut; }
    ZuiFlip* getFlip() const { return m_flip; }

    // The source manager's access to the file.
    size_t fileRead(void* buf, size_t n);
    void fileSkip(long n);

    // libjpeg's source manager with its buffer and the way back to the reader.
    struct Src {
        jpeg_source_mgr pub;
        unsigned char buffer[65536];
        ZuxJPegReader* reader;
        bool startOfFile;
    };

private:
    void forgetFile() override;
    void readHeaderOnce() override;
    ZuiIBuf* serve() override;
    void failHeader(const char* headerText);

    ZuiIPlug* m_flipOut;
    ZuiFlip* m_flip;
    ZuiFile m_file;
    bool m_error = false;
    bool m_headerRead = false;
    bool m_created = false;
    int m_row = 0; // the next scanline libjpeg delivers
    int m_components = 0;
    std::vector<unsigned char> m_rowBuf;
    Src m_src;
    jpeg_decompress_struct m_cinfo;
    ZuxJPegError m_jerr;
};
