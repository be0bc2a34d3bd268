// The TDX writer: the native image stream copied line by line into a fresh native stream on
// the file, so that the file is written with the stream's own defaults for tiling and
// compression. Only the size, the channel flags and the sample bytes carry over: depth rows
// are copied with the colour, auxiliary channels and the other fields are not.
#include "FLconverter.h"
#include "FLxtio.h"
#include "ILimage.h"

#include <memory>

class FLtdxwriter : public FLconverter {
public:
    const char* name() override { return "TDX Writer"; }
    int convert(FLfile* in, FLfile* out) override;
    FLconverter* dup() override { return new FLtdxwriter; }
};

int FLtdxwriter::convert(FLfile* in, FLfile* out) {
    std::unique_ptr<ILimage> src(new ILimage(in));
    if (!src->isopen()) return -1;
    unsigned flags = 0;
    int width = 0, height = 0, bytes = 0;
    if (src->get(ILimage::K_CHANNELS, &flags) != 0 || src->get(ILimage::K_SIZE, &width, &height) != 0 ||
        src->get(ILimage::K_BYTES, &bytes) != 0 || src->set(ILimage::K_PACKED, 1) != 0 ||
        src->set(ILimage::K_ORIENT, 1) != 0)
        return -1;

    std::unique_ptr<ILimage> dst(new ILimage(out));
    if (!dst->isopen()) return -1;
    // The stream took the file over: an error its writes met (a full disk) goes back to the
    // file, whose error the file layer hands to the caller.
    auto failed = [&] {
        if (dst->FLfile::lasterror() != FLfile::E_NONE) out->setcause(dst->cause());
        return -1;
    };
    const unsigned kept = ILimage::C_COLOR | ILimage::C_ALPHA | ILimage::C_DEPTH | ILimage::C_NOCOLOR;
    if (dst->set(ILimage::K_CHANNELS, flags & kept) != 0 || dst->set(ILimage::K_SIZE, width, height) != 0 ||
        dst->set(ILimage::K_BYTES, bytes) != 0 || dst->set(ILimage::K_PACKED, 1) != 0 ||
        dst->set(ILimage::K_ORIENT, 1) != 0)
        return failed();

    // The auxiliary plane is never asked for: the copy has none, and a line handed over with
    // one would be refused.
    const bool hasColor = FLhascolor(flags), hasDepth = (flags & ILimage::C_DEPTH) != 0;
    for (int y = 0; y < height; y++) {
        const void *color = nullptr, *depth = nullptr;
        if (src->bgnline(&color, &depth, nullptr) != 0) return -1;
        if (dst->putline(hasColor ? color : nullptr, hasDepth ? depth : nullptr, nullptr) != 0) return failed();
        if (src->endline() != 0) return -1;
    }
    return dst->close() == 0 ? 0 : failed();
}

static FLtdxwriter tdxWriter;
