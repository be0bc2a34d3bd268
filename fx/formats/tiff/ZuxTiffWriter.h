// The TIFF writer node: writes the image it is given as a stripped TIFF (16 rows per strip)
// through libtiff at the image's own depth (8-bit, 16-bit or 32-bit float samples), bottom-up
// or top-down, in the byte order asked for, under a temporary name that replaces the target
// only once the file is complete. Every row is packed straight into its place in a ring of
// file strips (16 rows each, in file order) with room for the strips one delivery reaches;
// the rows of a delivery (with several workers eight best sizes of rows,
// ZuiIPlug::setStripScale) are split over the workers. So only a few strips of the image are ever in memory, and top-down files, whose
// strips arrive last row first, need no reordering copy. A full uncompressed strip goes to
// the file as it is, in one write; a codec takes it row by row.
#pragma once

#include "ZuxImageWriter.h"
#include "ZuxTiffTranslator.h"

#include <tiffio.h>
#include <vector>

class ZuxTiffWriter : public ZuxImageWriter {
public:
    // "ZuxTiffWriter", registered under "ZuxImageWriter".
    ZUI_NODE_CLASS();

    ZuxTiffWriter();
    ~ZuxTiffWriter() override;
    int eval(ZuiPlug* p) override;

    ZuiPlug* getCodec() const { return m_codec; }
    ZuiPlug* getOrientation() const { return m_orientation; }
    ZuiPlug* getForceTopDown() const { return m_forceTopDown; }
    ZuiPlug* getByteOrder() const { return m_byteOrder; }

    // Forgets the frame written: the next delivery writes the file again.
    void cleanup();

protected:
    void newIdentity() override;
    // libtiff's handle on the file goes before the file.
    void closeFrame() override;
    // Opens the frame's file through libtiff and sets its tags.
    void startFile() override;
    void stripMemory(void*& colour, float*& depth, int& colourSkip, int& depthSkip, int y,
                     int n) override;
    void writeStrip(ZuiIBuf& strip) override;
    void releaseStrips() override;

private:
    bool writeFileStrip(const unsigned char* data, int first, int rows, int& row);
    // Sets the strip scale of the deliveries for the present worker count.
    void scaleDeliveries();

    ZuiPlug* m_codec;
    ZuiPlug* m_orientation;
    ZuiPlug* m_forceTopDown;
    ZuiPlug* m_byteOrder;
    TIFF* m_tif = nullptr;
    ZuxTiffMessages m_messages; // libtiff's texts about m_tif, which the writer words itself
    std::vector<unsigned char> m_strip;
    std::vector<unsigned char> m_ring;
    int m_width = 0, m_height = 0, m_bytes = 1, m_samples = 0, m_wanted = 0;
    bool m_topDown = true;
    bool m_raw = false;      // uncompressed: strips go to the file as they are packed
    int m_packOrder = -1;    // 0 when the packed samples are swapped into the file's order
    // The ring: m_slots file strips; for each slot the file strip it holds (-1 none) and the
    // rows of it packed so far; for each row of a delivery, where it is packed.
    int m_slots = 0;
    std::vector<int> m_slotStrip, m_slotRows;
    std::vector<unsigned char*> m_rowPlace;
};
