// The RLA writer node: writes the input's active channels (colour, alpha, depth) as an RLA
// file, integer channels run-length coded and float channels stored plain, under a temporary
// name that replaces the target only once the frame is complete. A file name whose suffix is
// the lower-case "rpf" gets the RPF form, its depth in four byte planes.
#pragma once

#include "ZuxImageWriter.h"
#include "ZuxRlaHeader.h"

#include <cstdint>
#include <vector>

class ZuxRlaWriter : public ZuxImageWriter {
public:
    // "ZuxRlaWriter", registered under "ZuxImageWriter".
    ZUI_NODE_CLASS();

    ZuxRlaWriter();
    ~ZuxRlaWriter() override;
    // Ends the pass; a frame it left unfinished (interrupted between strips) is dropped.
    int endExec() override;

    // Fills a header, in host order, for an image of the given size and depth with the
    // given colour channels, mattes, depth and form.
    static void fillHeader(ZuxRlaHeader& h, int width, int height, int bytes, int channels,
                           int mattes, bool depth, bool rpf, const char* fileName);

protected:
    void newIdentity() override;
    // Opens the frame's file and writes the header and an empty scanline table.
    void startFile() override;
    void writeStrip(ZuiIBuf& strip) override;

private:
    bool writeBlock(const uint8_t* data, size_t n);
    bool writeRow(const uint8_t* colourRow, float* depthRow);

    bool m_rpf = false;
    bool m_depth = false;
    int m_width = 0, m_height = 0, m_bytes = 1, m_mask = 0, m_written = 0, m_channels = 0;
    std::vector<uint8_t> m_plane;     // one byte plane of a row
    std::vector<uint32_t> m_samples;  // one channel of a row
    std::vector<uint8_t> m_block;
    std::vector<uint8_t> m_table;
};
