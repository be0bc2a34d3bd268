// The JPEG writer node: collects the rows of the image (8-bit through an inner Bytes node)
// in an anonymous temporary file strip by strip, and when the last row has arrived compresses
// them from the top row down through libjpeg at the quality asked for, into a file written
// under a temporary name that replaces the target only when complete. Red, green and blue are
// written, or one grey component; never alpha.
#pragma once

#include "ZuxImageWriter.h"
#include "ZuxJPegTranslator.h"

#include <string>
#include <vector>

class ZuiBytes;

class ZuxJPegWriter : public ZuxImageWriter {
public:
    // "ZuxJPegWriter", registered under "ZuxImageWriter".
    ZUI_NODE_CLASS();

    ZuxJPegWriter();
    ~ZuxJPegWriter() override;

    ZuiPlug* getQuality() const { return m_quality; }
    ZuiBytes* getBytes() const { return m_bytesNode; }

    // libjpeg's destination manager with its buffer and the way back to the writer.
    struct Dest {
        jpeg_destination_mgr pub;
        unsigned char buffer[65536];
        ZuxJPegWriter* writer;
        bool failed;
    };
    // The destination manager's access to the output file: all n bytes, or false with the
    // reason kept for the message.
    bool outWrite(const void* data, size_t n);

protected:
    ZuiName identity() override;
    // The row file goes with the frame's file.
    void closeFrame() override;
    // Makes the row file and the frame's file.
    void startFile() override;
    void writeStrip(ZuiIBuf& strip) override;

private:
    void compress();

    ZuiPlug* m_quality;
    ZuiBytes* m_bytesNode;
    int m_tmp = -1; // the anonymous file holding the rows
    std::string m_why; // why the last write of the frame's file failed
    int m_width = 0, m_height = 0, m_quality0 = 100, m_components = 3;
};
