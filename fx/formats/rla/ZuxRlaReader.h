// The RLA reader node: delivers the colour channels (grey in green), the first matte as
// alpha and the first auxiliary channel as depth of an RLA file, rows decoded in the order
// they lie in the file. An RPF file's depth, four one-byte planes of a float, is recognised
// by its program field. Integer samples arriving as floats keep their values unscaled.
#pragma once

#include "ZuiFile.h"
#include "ZuxImageReader.h"
#include "ZuxRlaHeader.h"

#include <cstdint>
#include <vector>

class ZuxRlaReader : public ZuxImageReader {
public:
    // "ZuxRlaReader", registered under "ZuxImageReader".
    ZUI_NODE_CLASS();

    ZuxRlaReader();
    ~ZuxRlaReader() override;

    const ZuxRlaHeader& getHeader() const { return m_header; }

    // One channel to decode, in file order.
    struct Entry {
        bool isFloat;  // stored as big-endian floats (or, split, as the planes of one)
        bool split;    // each byte plane in a block of its own (RPF depth)
        int fileBytes; // bytes per sample in the file
        int skip;      // blocks to pass after this one
        int mask;      // the channel bit it delivers
        int component; // 0 alpha .. 3 red; unused for depth
    };
    // One scanline of the table.
    struct Line {
        int row;
        uint32_t offset;
        uint32_t length;
    };

private:
    void forgetFile() override;
    // Reads and checks the header once per identity.
    void readHeaderOnce() override;
    ZuiIBuf* serve() override;
    void fail(const char* headerText);
    bool skipBlock();
    bool readBlock();
    bool decodeLine(const Line& line, int mask);
    bool decodeEntry(const Entry& e);

    ZuiFile m_file;
    ZuxRlaHeader m_header;
    bool m_error = false;
    bool m_headerRead = false;
    bool m_readFailed = false;
    int m_activeWidth = 0, m_rows = 0;
    std::vector<Line> m_lines;
    std::vector<Entry> m_plan;
    std::vector<uint8_t> m_block;      // one block as read
    std::vector<uint8_t> m_plane;      // one decoded byte plane
    std::vector<uint32_t> m_raw;       // the assembled samples of one channel
    std::vector<uint8_t> m_colourRow;  // one full-width row of pixels
    std::vector<float> m_depthRow;     // one full-width row of depth
    std::vector<int> m_order;          // the rows of a strip, in file order
};
