// YUV and QNT frames: headerless 8-bit 4:2:2 video frames of 720 pixels by 486 lines (NTSC,
// "YUV") or 576 lines (PAL, "QNT"), each line 360 groups of Cb, Y0, Cr, Y1, top line first.
// The readers decode every line into packed blue, green, red native lines; the writers fit
// any native image to the frame through the line pipeline and encode its lines. The coding
// is the file layer's 4:2:2 coder (FLyuvcodec.h), which the YUV translator and the recorder
// driver share.
#include "FLconverter.h"
#include "FLxtio.h"
#include "FLyuvcodec.h"
#include "ILfilein.h"
#include "ILfit.h"
#include "FLyuvframe.h"
#include "ILimage.h"

#include <cstdlib>
#include <memory>
#include <vector>

// Reads one frame of `lines` lines into a native stream of 8-bit colour. The native stream
// takes the lines that were complete when the frame ends early.
static int FLreadyuv(FLfile* in, FLfile* out, int lines) {
    std::unique_ptr<ILimage> img(new ILimage(out));
    if (!img->isopen()) return -1;
    // Set, even empty, the samples are stored as they are rather than converted.
    const bool verbatim = std::getenv("YUV_VERBATIM") != nullptr;
    if (img->set(ILimage::K_PACKED, 1) != 0 || img->set(ILimage::K_ORIENT, 1) != 0 ||
        img->set(ILimage::K_SIZE, FLyuvWidth, lines) != 0 ||
        img->set(ILimage::K_CHANNELS, ILimage::C_COLOR) != 0 || img->set(ILimage::K_FORMAT, "YUV") != 0 ||
        img->set(ILimage::K_BYTES, 1) != 0)
        return -1;
    std::vector<uint8_t> line(FLyuvLineBytes);
    for (int y = 0; y < lines; y++) {
        if (!FLreadall(in, line.data(), FLyuvLineBytes)) return -1;
        void* pixels = nullptr;
        if (img->bgnline(&pixels, nullptr, nullptr) != 0) return -1;
        FLyuvcodec::decode(line.data(), FLyuvWidth, verbatim, static_cast<uint8_t*>(pixels), FLyuvcodec::BGR);
        if (img->endline() != 0) return -1;
    }
    return img->close() == 0 ? 0 : -1;
}

// Writes the image of the native stream on `in` as one frame of `lines` lines: the image
// fitted to 720 × lines and every line encoded, top line first.
static int FLwriteyuv(FLfile* in, FLfile* out, int lines) {
    ILimage* img = new ILimage(in);
    if (!img->isopen() || img->set(ILimage::K_BYTES, 1) != 0 || img->set(ILimage::K_ORIENT, 1) != 0) {
        delete img;
        return -1;
    }
    // The source owns the stream from here on.
    std::unique_ptr<ILfilein> source(new ILfilein(img));
    std::unique_ptr<ILfit> fit(new ILfit);
    fit->set("XSize", FLyuvWidth);
    fit->set("YSize", lines);
    if (fit->connect(source.get()) != 0) return -1;
    if (fit->init(1.0f, nullptr, 0) != 0) {
        fit.reset();
        return -1;
    }
    ILline buffers = {nullptr, nullptr, nullptr};
    fit->getbuffers(&buffers, 0);
    // An image of depth alone has no colour line: its frame is black.
    std::vector<uint8_t> black(size_t(FLyuvWidth) * 4, 0);
    std::vector<uint8_t> coded(FLyuvLineBytes);
    int result = 0;
    for (int y = 0; y < lines && result == 0; y++) {
        if (fit->readline(&buffers) != 0) {
            result = -1;
            break;
        }
        const uint8_t* pixels = buffers.color ? static_cast<const uint8_t*>(buffers.color) : black.data();
        FLyuvcodec::encode(pixels, FLyuvWidth, false, coded.data());
        if (!FLwriteall(out, coded.data(), FLyuvLineBytes)) result = -1;
    }
    fit->freebuffers(&buffers);
    // The fit goes before the source it reads.
    fit.reset();
    source.reset();
    return result;
}

class FLyuvreader : public FLconverter {
public:
    const char* name() override { return "YUV Reader"; }
    int convert(FLfile* in, FLfile* out) override { return FLreadyuv(in, out, FLyuvNtscLines); }
    FLconverter* dup() override { return new FLyuvreader; }
};

class FLqntreader : public FLconverter {
public:
    const char* name() override { return "QNT Reader"; }
    int convert(FLfile* in, FLfile* out) override { return FLreadyuv(in, out, FLyuvPalLines); }
    FLconverter* dup() override { return new FLqntreader; }
};

class FLyuvwriter : public FLconverter {
public:
    const char* name() override { return "YUV Writer"; }
    int convert(FLfile* in, FLfile* out) override { return FLwriteyuv(in, out, FLyuvNtscLines); }
    FLconverter* dup() override { return new FLyuvwriter; }
};

class FLqntwriter : public FLconverter {
public:
    const char* name() override { return "QNT Writer"; }
    int convert(FLfile* in, FLfile* out) override { return FLwriteyuv(in, out, FLyuvPalLines); }
    FLconverter* dup() override { return new FLqntwriter; }
};

static FLyuvreader yuvReader;
static FLqntreader qntReader;
static FLyuvwriter yuvWriter;
static FLqntwriter qntWriter;
