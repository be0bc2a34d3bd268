// ZUIC images, the system's own uncompressed 8-bit file (suffix zui): a 12-byte header
// ("ZUIC", big-endian width and height, an alpha flag, the row layout, two zero bytes) and
// the rows, bottom row first. Layout 1 (and any value above 0) stores four bytes a pixel in
// the native order alpha, blue, green, red, so its rows go to and from the native stream as
// four-channel lines untouched; layout 0, which is only read, stores red, green, blue (and
// alpha) packed, each row padded to a multiple of four bytes.
#include "FLconverter.h"
#include "FLreorder.h"
#include "FLxtio.h"
#include "ILimage.h"

#include <cstring>
#include <memory>
#include <vector>

class FLzuicreader : public FLconverter {
public:
    const char* name() override { return "ZUIC Reader"; }
    int convert(FLfile* in, FLfile* out) override;
    FLconverter* dup() override { return new FLzuicreader; }
};

class FLzuicwriter : public FLconverter {
public:
    const char* name() override { return "ZUIC Writer"; }
    int convert(FLfile* in, FLfile* out) override;
    FLconverter* dup() override { return new FLzuicwriter; }
};

int FLzuicreader::convert(FLfile* in, FLfile* out) {
    // The file layer chose this reader by the magic; it is not looked at again.
    uint8_t h[12];
    if (!FLreadall(in, h, sizeof h)) return -1;
    const int width = int(FLbe16(h + 4)), height = int(FLbe16(h + 6));
    const bool alpha = h[8] != 0;
    const bool fourChannel = h[9] > 0;

    std::unique_ptr<ILimage> img(new ILimage(out));
    if (!img->isopen()) return -1;
    // The native stream refuses a size of 0 or above 32768: the conversion ends there and
    // the opener sees no image.
    if (img->set(ILimage::K_SIZE, width, height) != 0 || img->set(ILimage::K_ORIENT, 0) != 0 ||
        img->set(ILimage::K_FORMAT, "ZUIC") != 0 ||
        img->set(ILimage::K_CHANNELS, alpha ? 3u : 1u) != 0 || img->set(ILimage::K_BYTES, 1) != 0 ||
        img->set(ILimage::K_PACKED, fourChannel ? 0 : 1) != 0)
        return -1;

    const unsigned row = unsigned(width) * (fourChannel || alpha ? 4 : 3);
    const unsigned pad = fourChannel ? 0 : (4 - row % 4) % 4;
    for (int y = 0; y < height; y++) {
        void* line = nullptr;
        if (img->bgnline(&line, nullptr, nullptr) != 0) return -1;
        if (!FLreadall(in, line, row)) return -1;
        if (!fourChannel) {
            if (alpha)
                FLrgba2abgr(line, width);
            else
                FLrgb2bgr(line, width);
        }
        if (img->endline() != 0) return -1;
        // The padding is read rather than sought over, so that a pipe serves as well; the
        // last row's holds nothing and may be missing.
        uint8_t skip[4];
        if (pad && y + 1 < height && !FLreadall(in, skip, pad)) return -1;
    }
    return img->close() == 0 ? 0 : -1;
}

int FLzuicwriter::convert(FLfile* in, FLfile* out) {
    std::unique_ptr<ILimage> img(new ILimage(in));
    if (!img->isopen()) return -1;
    unsigned flags = 0;
    int width = 0, height = 0;
    if (img->get(ILimage::K_CHANNELS, &flags) != 0 || img->get(ILimage::K_SIZE, &width, &height) != 0 ||
        img->set(ILimage::K_ORIENT, 0) != 0 || img->set(ILimage::K_PACKED, 0) != 0 ||
        img->set(ILimage::K_BYTES, 1) != 0)
        return -1;

    uint8_t h[12] = {'Z', 'U', 'I', 'C'};
    FLputbe16(h + 4, unsigned(width));
    FLputbe16(h + 6, unsigned(height));
    h[8] = uint8_t(flags & ILimage::C_ALPHA);
    h[9] = 1;
    if (!FLwriteall(out, h, sizeof h)) return -1;

    // Four bytes a pixel whatever the channels: grey comes as equal red, green and blue and
    // a missing alpha as full scale. An image of depth alone has no colour line: its rows
    // are written black.
    const unsigned row = unsigned(width) * 4;
    const bool color = FLhascolor(flags);
    const std::vector<uint8_t> black(color ? 0 : row);
    for (int y = 0; y < height; y++) {
        const void* line = nullptr;
        if (img->bgnline(&line, nullptr, nullptr) != 0) return -1;
        if (!color) line = black.data();
        if (!FLwriteall(out, line, row)) return -1;
        if (img->endline() != 0) return -1;
    }
    return 0;
}

static FLzuicreader zuicReader;
static FLzuicwriter zuicWriter;
