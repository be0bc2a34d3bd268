// Discreet Logic stamp images (DLI), read only: a 40-byte header holding the big-endian width
// at offset 8 and height at offset 10, then the rows, bottom row first, of red, green, blue
// bytes. A file cut short ends the image after its last whole row.
#include "FLconverter.h"
#include "FLreorder.h"
#include "FLxtio.h"
#include "ILimage.h"

#include <memory>

class FLdlireader : public FLconverter {
public:
    const char* name() override { return "DLI Reader"; }
    int convert(FLfile* in, FLfile* out) override;
    FLconverter* dup() override { return new FLdlireader; }
};

int FLdlireader::convert(FLfile* in, FLfile* out) {
    uint8_t h[40];
    if (!FLreadall(in, h, sizeof h)) return -1;
    const int width = int(FLbe16(h + 8)), height = int(FLbe16(h + 10));
    std::unique_ptr<ILimage> img(new ILimage(out));
    if (!img->isopen()) return -1;
    // The native stream refuses a size of 0 or above its limit: nothing is written then.
    if (img->set(ILimage::K_SIZE, width, height) != 0 || img->set(ILimage::K_ORIENT, 0) != 0 ||
        img->set(ILimage::K_FORMAT, "Discreet Logic Stamp") != 0 ||
        img->set(ILimage::K_CHANNELS, unsigned(ILimage::C_COLOR)) != 0 || img->set(ILimage::K_BYTES, 1) != 0 ||
        img->set(ILimage::K_PACKED, 1) != 0)
        return -1;
    const unsigned row = unsigned(width) * 3;
    for (int y = 0; y < height; y++) {
        void* line = nullptr;
        if (img->bgnline(&line, nullptr, nullptr) != 0) return -1;
        if (!FLreadall(in, line, row)) return -1;
        FLrgb2bgr(line, width);
        if (img->endline() != 0) return -1;
    }
    return img->close() == 0 ? 0 : -1;
}

static FLdlireader dliReader;
