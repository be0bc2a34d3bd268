// The checks the Cineon translator makes on a header it read (ZuxCineonHeader::check): they
// report through the system's messages, so they live with the translator in libzufx, while
// the header record they check is libzuio's, shared with the Cineon converters.
#include "ZuxCineonHeader.h"

#include "ZuiSys.h"

#include <climits>
#include <cstdint>

const char* ZuxCineonHeader::check(const char* imageFile, int flavorPacking) {
    const char* reason = nullptr;
    const int n = channels;
    if (magic != magicNumber)
        reason = "not a Cineon file";
    else if (n != 1 && n != 3 && n != 4)
        reason = "unsupported number of channels";
    else if (!(packing == ThreePerWord || (packing == OnePer16Bits && n == 1) ||
               (packing == FourPer40Bits && n == 4)))
        reason = "unsupported packing";
    else if (interleave != 0)
        reason = "unsupported interleave";
    else {
        for (int i = 0; i < n && !reason; i++) {
            ZuxCineonChannel& c = channel[i];
            if (c.bitsPerPixel != 10) {
                if (i != 3) {
                    reason = "unsupported bit depth";
                    break;
                }
                ZuiSys::error("%W%s: alpha channel bit depth is set to 0 in header.  assuming 10 "
                              "bpp.\n",
                              imageFile);
                c.bitsPerPixel = 10;
            }
            if (i > 0 && (c.pixelsPerLine != channel[0].pixelsPerLine ||
                          c.linesPerImage != channel[0].linesPerImage)) {
                c.pixelsPerLine = channel[0].pixelsPerLine;
                c.linesPerImage = channel[0].linesPerImage;
            }
        }
        // Sizes are kept in ints and every offset must be computable: refuse what no file
        // can hold rather than overflow later.
        if (!reason && (channel[0].pixelsPerLine == 0 || channel[0].linesPerImage == 0 ||
                        channel[0].pixelsPerLine > uint32_t(INT_MAX) ||
                        channel[0].linesPerImage > uint32_t(INT_MAX)))
            reason = "invalid image size";
    }
    if (packing != flavorPacking) {
        ZuiSys::error("%Wfile size doesn't match resolution and packing information.\n");
        packing = uint8_t(flavorPacking);
    }
    return reason;
}
