// The JPEG reader node: serves its image with 8-bit channels in file order (row 0 the first
// scanline), which the reader base turns into the system's bottom-up order (TopRowFirst).
// libjpeg only decodes forward, and the output base pulls the bottom rows (the file's last)
// first, so the reader decodes each frame once, in file order, into a frame buffer of its own
// and serves every strip from it. A header whose frame would not fit the bound (frameLimit) is
// refused before anything is decoded.
#pragma once

#include "ZuiFile.h"
#include "ZuxImageReader.h"
#include "ZuxJPegTranslator.h"

#include <cstdint>
#include <memory>

class ZuxJPegReader : public ZuxImageReader {
public:
    // "ZuxJPegReader", registered under "ZuxImageReader".
    ZUI_NODE_CLASS();

    ZuxJPegReader();
    ~ZuxJPegReader() override;

    // How many times decoding started since the reader was made: once per frame.
    int getDecodeCount() const { return m_decodes; }

    // The most bytes a decoded frame may take: 16 times the memory cache's limit
    // (cache.cacheMemory, 1 GiB at its default 64 MB). Sides are at most 65500 pixels.
    static uint64_t frameLimit();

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
    // Decodes the rows up to `end` (exclusive) into the frame buffer; false once the frame
    // failed (the message given).
    bool decodeTo(int end);
    void endFrame(bool complete);
    void reportWarning();

    ZuiFile m_file;
    bool m_error = false;
    bool m_headerRead = false;
    bool m_created = false;
    bool m_started = false; // decompression started for this frame
    int m_row = 0;          // the next scanline libjpeg delivers
    int m_components = 0;
    int m_decodes = 0;
    size_t m_rowBytes = 0;
    std::unique_ptr<unsigned char[]> m_frame; // rows [0, m_row) decoded, file order
    Src m_src;
    jpeg_decompress_struct m_cinfo;
    ZuxJPegError m_jerr;
};
