// mental ray images (ct, ct16, ...): an 8-byte header (type, 0, big-endian width and height,
// two zero bytes) and uncompressed rows, bottom row first, of big-endian samples in the order
// red, green, blue, alpha. The type gives the sample width, the channels and how a row turns
// into the native order (the file layer's reorders, each its own inverse):
//
//   0, 3, 10  1 byte, RGBA      colour and alpha   4 bytes of a pixel reversed
//   1, 4      1 byte, grey      grey               as stored
//   2, 5      1 byte, grey A    grey and alpha     the two channels swapped
//   6         2 bytes, RGBA     colour and alpha   channels reversed, bytes swapped
//   7         2 bytes, grey     grey               bytes swapped
//   8         4 bytes, depth    depth alone        bytes swapped
//   9, 12     4 bytes, RGB      colour             red and blue swapped, bytes swapped
//   11        4 bytes, RGBA     colour and alpha   channels reversed, bytes swapped
//
// Type 13 and types above it are not read. Type 8 holds depth: the reader declares depth
// without colour channels, and the writer writes a stream of depth alone as type 8, so that
// depth goes round. The writer picks 4, 7 or 8 for grey, 3, 6 or 11 for colour (an opaque
// alpha added when the image has none) and 5 for grey with alpha, asked for in 1-byte samples
// since no type holds it wider.
#include "FLconverter.h"
#include "FLreorder.h"
#include "FLxtio.h"
#include "ILimage.h"

#include <cstring>
#include <memory>
#include <vector>

namespace {

struct MentalType {
    int bytes, channels;
    unsigned flags; // native channel flags
    void (*reorder)(void*, int);
};

void asStored(void*, int) {}

// The row layout of a type, or null for one that is not read.
const MentalType* mentalType(unsigned type) {
    static const MentalType rgba8 = {1, 4, ILimage::C_COLOR | ILimage::C_ALPHA, FLrgba2abgr},
                            grey8 = {1, 1, 0, asStored}, greyAlpha8 = {1, 2, ILimage::C_ALPHA, FLab2ba},
                            rgba16 = {2, 4, ILimage::C_COLOR | ILimage::C_ALPHA, FLrgba2abgr16},
                            grey16 = {2, 1, 0, FLa2a16},
                            depth32 = {4, 1, ILimage::C_DEPTH | ILimage::C_NOCOLOR, FLa2a32},
                            rgb32 = {4, 3, ILimage::C_COLOR, FLrgb2bgr32},
                            rgba32 = {4, 4, ILimage::C_COLOR | ILimage::C_ALPHA, FLrgba2abgr32};
    static const MentalType* const table[13] = {&rgba8,  &grey8,   &greyAlpha8, &rgba8, &grey8,
                                                &greyAlpha8, &rgba16, &grey16,  &depth32,
                                                &rgb32,  &rgba8,   &rgba32,     &rgb32};
    return type < 13 ? table[type] : nullptr;
}

} // namespace

class FLmentalreader : public FLconverter {
public:
    const char* name() override { return "MENTAL RAY Reader"; }
    int convert(FLfile* in, FLfile* out) override;
    FLconverter* dup() override { return new FLmentalreader; }
};

class FLmentalwriter : public FLconverter {
public:
    const char* name() override { return "MENTAL RAY Writer"; }
    int convert(FLfile* in, FLfile* out) override;
    FLconverter* dup() override { return new FLmentalwriter; }
};

int FLmentalreader::convert(FLfile* in, FLfile* out) {
    uint8_t h[8];
    if (!FLreadall(in, h, sizeof h)) return -1;
    const MentalType* t = mentalType(h[0]);
    if (!t) return -1;
    const int width = int(FLbe16(h + 2)), height = int(FLbe16(h + 4));
    std::unique_ptr<ILimage> img(new ILimage(out));
    if (!img->isopen()) return -1;
    if (img->set(ILimage::K_SIZE, width, height) != 0 || img->set(ILimage::K_ORIENT, 0) != 0 ||
        img->set(ILimage::K_FORMAT, "Mental Images") != 0 || img->set(ILimage::K_CHANNELS, t->flags) != 0 ||
        img->set(ILimage::K_BYTES, t->bytes) != 0 || img->set(ILimage::K_PACKED, 1) != 0)
        return -1;
    const bool depth = (t->flags & ILimage::C_DEPTH) != 0;
    const unsigned row = unsigned(width) * unsigned(t->bytes * t->channels);
    for (int y = 0; y < height; y++) {
        void* line = nullptr;
        if (img->bgnline(depth ? nullptr : &line, depth ? &line : nullptr, nullptr) != 0) return -1;
        if (!FLreadall(in, line, row)) return -1;
        t->reorder(line, width);
        if (img->endline() != 0) return -1;
    }
    return img->close() == 0 ? 0 : -1;
}

int FLmentalwriter::convert(FLfile* in, FLfile* out) {
    std::unique_ptr<ILimage> img(new ILimage(in));
    if (!img->isopen()) return -1;
    int width = 0, height = 0, bytes = 0;
    unsigned flags = 0;
    if (img->get(ILimage::K_SIZE, &width, &height) != 0 || img->get(ILimage::K_CHANNELS, &flags) != 0 ||
        img->get(ILimage::K_BYTES, &bytes) != 0)
        return -1;
    flags &= 0xff;
    const bool depthOnly = flags == ILimage::C_DEPTH || flags == (ILimage::C_DEPTH | ILimage::C_NOCOLOR);
    if (!depthOnly) flags &= ~unsigned(ILimage::C_DEPTH);
    static const uint8_t greyTypes[3] = {4, 7, 8}, colorTypes[3] = {3, 6, 11};
    const int bySize = bytes == 1 ? 0 : bytes == 2 ? 1 : 2;
    uint8_t type;
    bool blank = false; // no channel data: zero rows
    if (depthOnly) {
        type = 8;
    } else if (flags == 0 || flags == ILimage::C_NOCOLOR || flags == (ILimage::C_NOCOLOR | ILimage::C_ALPHA)) {
        type = greyTypes[bySize];
        blank = flags != 0;
    } else if (flags == ILimage::C_COLOR || flags == (ILimage::C_COLOR | ILimage::C_ALPHA)) {
        type = colorTypes[bySize];
    } else if (flags == ILimage::C_ALPHA) {
        type = 5;
        if (img->set(ILimage::K_BYTES, 1) != 0) return -1;
    } else {
        return -1;
    }
    const MentalType* t = mentalType(type);
    // Colour without alpha is delivered as four channels, alpha full scale.
    if (img->set(ILimage::K_ORIENT, 0) != 0 || img->set(ILimage::K_PACKED, flags == ILimage::C_COLOR ? 0 : 1) != 0)
        return -1;

    uint8_t h[8] = {type, 0, 0, 0, 0, 0, 0, 0};
    FLputbe16(h + 2, unsigned(width));
    FLputbe16(h + 4, unsigned(height));
    if (!FLwriteall(out, h, sizeof h)) return -1;
    const unsigned row = unsigned(width) * unsigned(t->bytes * t->channels);
    std::vector<uint8_t> buffer(row);
    for (int y = 0; y < height; y++) {
        const void *color = nullptr, *depth = nullptr;
        if (img->bgnline(depthOnly ? nullptr : &color, depthOnly ? &depth : nullptr, nullptr) != 0) return -1;
        if (blank)
            std::memset(buffer.data(), 0, row);
        else
            std::memcpy(buffer.data(), depthOnly ? depth : color, row);
        t->reorder(buffer.data(), width);
        if (!FLwriteall(out, buffer.data(), row)) return -1;
        if (img->endline() != 0) return -1;
    }
    return 0;
}

static FLmentalreader mentalReader;
static FLmentalwriter mentalWriter;
