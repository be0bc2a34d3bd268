// Alias files: run-length "pix" images (a 10-byte big-endian header of width, height, x and
// y offset and bits, then rows top first of packets: a count of 1 to 255 and the blue,
// green, red bytes, or one grey byte for 8-bit files) and depth files of big-endian floats.
// The reader gives 24-bit images as colour and 8-bit ones as grey with an alpha equal to the
// grey; the writer always writes 24 bits.
#include "FLconverter.h"
#include "FLxtio.h"
#include "ILimage.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

class FLalsreader : public FLconverter {
public:
    const char* name() override { return "ALIAS Reader"; }
    int convert(FLfile* in, FLfile* out) override;
    FLconverter* dup() override { return new FLalsreader; }
};

class FLalsZreader : public FLconverter {
public:
    const char* name() override { return "ALIAS Z Reader"; }
    int convert(FLfile* in, FLfile* out) override;
    FLconverter* dup() override { return new FLalsZreader; }
};

class FLalswriter : public FLconverter {
public:
    const char* name() override { return "ALIAS Writer"; }
    int convert(FLfile* in, FLfile* out) override;
    FLconverter* dup() override { return new FLalswriter; }
};

int FLalsreader::convert(FLfile* in, FLfile* out) {
    uint8_t h[10];
    if (!FLreadall(in, h, sizeof h)) return -1;
    const int width = int(FLbe16(h)), height = int(FLbe16(h + 2)), xoff = int(FLbe16(h + 4));
    const int yoff = int(FLbe16(h + 6)), bits = int(FLbe16(h + 8));
    if (bits != 24 && bits != 8) return -1;
    const bool colour = bits == 24;
    // Every row takes a packet for each 255 pixels at least. A file cut short reads with
    // its missing rows zero; one holding not a sixteenth of what its header claims is
    // refused before its rows are made.
    const long fileSize = in->filesize();
    const double least = double(height) * ((width + 254) / 255) * (colour ? 4 : 2);
    if (fileSize > 0 && least > double(fileSize) * 16) {
        std::fprintf(stderr, "Alias: invalid header - image larger than the file\n");
        return -1;
    }

    std::unique_ptr<ILimage> img(new ILimage(out));
    if (!img->isopen()) return -1;
    if (img->set(ILimage::K_PACKED, 1) != 0 || img->set(ILimage::K_ORIENT, 1) != 0 ||
        img->set(ILimage::K_SIZE, width, height) != 0 || img->set(ILimage::K_FORMAT, "Alias") != 0 ||
        img->set(ILimage::K_ORIGIN, xoff, height - yoff - 1) != 0 ||
        img->set(ILimage::K_CHANNELS, colour ? 1u : 2u) != 0 || img->set(ILimage::K_BYTES, 1) != 0 ||
        img->set(ILimage::K_TILESIZE, width, 16) != 0)
        return -1;
    const int packet = colour ? 4 : 2;
    for (int y = 0; y < height; y++) {
        void* line = nullptr;
        if (img->bgnline(&line, nullptr, nullptr) != 0) return -1;
        uint8_t* p = static_cast<uint8_t*>(line);
        // The native line comes zeroed only once: a row left short keeps zeros.
        std::memset(p, 0, size_t(width) * (colour ? 3 : 2));
        for (int x = 0; x < width;) {
            uint8_t k[4];
            // A short packet leaves the rest of its row; the next row starts a new read.
            if (!FLreadall(in, k, unsigned(packet))) break;
            const int count = std::min(int(k[0]), width - x);
            for (int i = 0; i < count; i++, x++) {
                uint8_t* px = p + size_t(x) * (colour ? 3 : 2);
                if (colour) {
                    px[0] = k[1], px[1] = k[2], px[2] = k[3];
                } else {
                    px[0] = px[1] = k[1]; // alpha, grey
                }
            }
        }
        if (img->endline() != 0) return -1;
    }
    return img->close() == 0 ? 0 : -1;
}

int FLalsZreader::convert(FLfile* in, FLfile* out) {
    uint8_t h[8];
    if (!FLreadall(in, h, sizeof h)) return -1;
    const int width = int(FLbe16(h + 4)), height = int(FLbe16(h + 6));
    std::unique_ptr<ILimage> img(new ILimage(out));
    if (!img->isopen()) return -1;
    if (img->set(ILimage::K_PACKED, 1) != 0 || img->set(ILimage::K_ORIENT, 1) != 0 ||
        img->set(ILimage::K_SIZE, width, height) != 0 || img->set(ILimage::K_FORMAT, "Alias") != 0 ||
        img->set(ILimage::K_CHANNELS, unsigned(ILimage::C_DEPTH | ILimage::C_NOCOLOR)) != 0 ||
        img->set(ILimage::K_TILESIZE, width, 16) != 0)
        return -1;
    std::vector<uint8_t> row(size_t(width) * 4);
    for (int y = 0; y < height; y++) {
        // A cut file ends after its last whole row.
        if (!FLreadall(in, row.data(), unsigned(row.size()))) return -1;
        void* depth = nullptr;
        if (img->bgnline(nullptr, &depth, nullptr) != 0) return -1;
        float* d = static_cast<float*>(depth);
        for (int x = 0; x < width; x++) {
            const uint8_t* b = row.data() + size_t(x) * 4;
            const uint32_t v = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
            std::memcpy(d + x, &v, 4);
        }
        if (img->endline() != 0) return -1;
    }
    return img->close() == 0 ? 0 : -1;
}

int FLalswriter::convert(FLfile* in, FLfile* out) {
    std::unique_ptr<ILimage> img(new ILimage(in));
    if (!img->isopen()) return -1;
    int width = 0, height = 0, x0 = 0, y0 = 0;
    unsigned flags = 0;
    if (img->get(ILimage::K_SIZE, &width, &height) != 0 || img->get(ILimage::K_CHANNELS, &flags) != 0 ||
        img->get(ILimage::K_ORIGIN, &x0, &y0) != 0 || img->set(ILimage::K_ORIENT, 1) != 0 ||
        img->set(ILimage::K_PACKED, 1) != 0 || img->set(ILimage::K_BYTES, 1) != 0)
        return -1;
    flags &= ~unsigned(ILimage::C_DEPTH);
    uint8_t h[10];
    FLputbe16(h, unsigned(width));
    FLputbe16(h + 2, unsigned(height));
    FLputbe16(h + 4, unsigned(x0));
    FLputbe16(h + 6, unsigned(height - y0 - 1));
    FLputbe16(h + 8, 24);
    if (!FLwriteall(out, h, sizeof h)) return -1;

    const bool colour = (flags & ILimage::C_COLOR) != 0, alpha = (flags & ILimage::C_ALPHA) != 0;
    const bool noColour = !colour && (flags & ILimage::C_NOCOLOR);
    const int ch = noColour ? 0 : (colour ? 3 : 1) + (alpha ? 1 : 0);
    std::vector<uint8_t> packets(size_t(width) * 4);
    for (int y = 0; y < height; y++) {
        const uint8_t* p = nullptr;
        if (!noColour) {
            const void* line = nullptr;
            if (img->bgnline(&line, nullptr, nullptr) != 0) return -1;
            p = static_cast<const uint8_t*>(line);
        }
        // Each pixel as blue, green, red; runs of up to 255 equal colours.
        auto colourAt = [&](int x, uint8_t* c) {
            if (noColour) {
                c[0] = c[1] = c[2] = 0;
                return;
            }
            const uint8_t* px = p + size_t(x) * ch + (alpha ? 1 : 0);
            if (colour)
                c[0] = px[0], c[1] = px[1], c[2] = px[2];
            else
                c[0] = c[1] = c[2] = px[0];
        };
        size_t n = 0;
        for (int x = 0; x < width;) {
            uint8_t c[3], next[3];
            colourAt(x, c);
            int run = 1;
            while (x + run < width && run < 255) {
                colourAt(x + run, next);
                if (std::memcmp(next, c, 3) != 0) break;
                run++;
            }
            packets[n++] = uint8_t(run);
            packets[n++] = c[0], packets[n++] = c[1], packets[n++] = c[2];
            x += run;
        }
        if (!FLwriteall(out, packets.data(), unsigned(n))) return -1;
        if (!noColour && img->endline() != 0) return -1;
    }
    return 0;
}

static FLalsreader alsReader;
static FLalswriter alsWriter;
static FLalsZreader alsZReader;
