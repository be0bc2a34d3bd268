// GIF files (87a and 89a layouts): every image of the file becomes a native image of its own
// on the one stream, 8-bit colour, with alpha once a graphic-control extension has set the
// transparent bit. giflib decodes the codes, row by row; the colour maps (local, global, or a
// 16-entry default), transparency, the interlace order and the native images are ours. Each
// row is written as a tile of its own, so that interlaced rows go straight to their place.
#include "FLconverter.h"
#include "FLxtio.h"
#include "ILimage.h"

#include <gif_lib.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The colours of a file without a global map: index i shows entry i mod 16 (red, green, blue).
const uint8_t kDefaultMap[16][3] = {
    {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},
    {0, 0, 128},     {128, 0, 128},   {0, 128, 128},   {200, 200, 200},
    {100, 100, 100}, {255, 100, 100}, {100, 255, 100}, {255, 255, 100},
    {100, 100, 255}, {255, 100, 255}, {100, 255, 255}, {255, 255, 255},
};

// giflib's read procedure: as many of the n bytes as the file still has (a pipe may hand
// out fewer than asked at a time).
int gifRead(GifFileType* gif, GifByteType* to, int n) {
    FLfile* f = static_cast<FLfile*>(gif->UserData);
    int done = 0;
    while (done < n) {
        const int r = f->read(to + done, unsigned(n - done));
        if (r <= 0) break;
        done += r;
    }
    return done;
}

// The rows of an image in the order the file stores them: top down, or the four interlace
// passes (every 8th row from 0, every 8th from 4, every 4th from 2, every 2nd from 1), passes
// without rows in the image skipped.
class GifRowOrder {
public:
    GifRowOrder(int height, bool interlaced) : m_height(height), m_interlaced(interlaced) {}
    int row() const { return m_row; }
    void advance() {
        static const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
        if (!m_interlaced) {
            m_row++;
            return;
        }
        m_row += step[m_pass];
        while (m_row >= m_height && m_pass < 3) m_row = start[++m_pass];
    }

private:
    int m_height;
    bool m_interlaced;
    int m_pass = 0, m_row = 0;
};

class FLgifreader : public FLconverter {
public:
    ~FLgifreader() override {
        if (m_gif) DGifCloseFile(m_gif, nullptr);
    }
    const char* name() override { return "GIF Reader"; }
    int convert(FLfile* in, FLfile* out) override;
    FLconverter* dup() override { return new FLgifreader; }

private:
    bool extension();
    bool readRaster(FLfile* out);

    GifFileType* m_gif = nullptr;
    std::unique_ptr<ILimage> m_image;
    uint8_t m_global[256][3] = {};
    int m_globalCount = 0;
    bool m_transparent = false;
    int m_transparentIndex = 0;
    std::vector<uint8_t> m_indices, m_row;
};

// One extension: a graphic-control block sets the transparency of the images that follow
// (until another one changes it); every other kind is passed over. False when the file is
// broken.
bool FLgifreader::extension() {
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(m_gif, &code, &block) != GIF_OK) return false;
    if (code == GRAPHICS_EXT_FUNC_CODE) {
        if (!block || block[0] != 4) return false;
        m_transparent = (block[1] & 1) != 0;
        m_transparentIndex = block[4];
    }
    while (block)
        if (DGifGetExtensionNext(m_gif, &block) != GIF_OK) return false;
    return true;
}

// One image: its descriptor and map, a native image of its size (the first on `out`, the
// following ones after it on the same stream), then its rows. False when anything failed;
// the rows written by then stay.
bool FLgifreader::readRaster(FLfile* out) {
    if (DGifGetImageDesc(m_gif) != GIF_OK) return false;
    const GifImageDesc& d = m_gif->Image;
    const int width = d.Width, height = d.Height;
    if (width < 1 || height < 1) return false;

    // Index to native pixel (alpha, blue, green, red or blue, green, red), for all 256 indices:
    // those past the map are black.
    const bool alpha = m_transparent;
    const size_t px = alpha ? 4 : 3;
    uint8_t lut[256][4] = {};
    for (int i = 0; i < 256; i++) {
        uint8_t rgb[3] = {0, 0, 0};
        if (d.ColorMap) {
            if (i < d.ColorMap->ColorCount) {
                const GifColorType& c = d.ColorMap->Colors[i];
                rgb[0] = c.Red, rgb[1] = c.Green, rgb[2] = c.Blue;
            }
        } else if (i < m_globalCount) {
            std::memcpy(rgb, m_global[i], 3);
        }
        uint8_t* p = lut[i];
        if (alpha) *p++ = i == m_transparentIndex ? 0 : 255;
        p[0] = rgb[2], p[1] = rgb[1], p[2] = rgb[0];
    }

    if (!m_image) {
        m_image.reset(new ILimage(out));
        if (!m_image->isopen()) return false;
    } else if (m_image->next() != 0) {
        return false;
    }
    ILimage& img = *m_image;
    if (img.set(ILimage::K_SIZE, width, height) != 0 ||
        img.set(ILimage::K_CHANNELS, alpha ? 3u : 1u) != 0 || img.set(ILimage::K_PACKED, 1) != 0 ||
        img.set(ILimage::K_BYTES, 1) != 0 || img.set(ILimage::K_FORMAT, "GIF") != 0 ||
        img.set(ILimage::K_TILECOUNT, height) != 0)
        return false;

    m_indices.resize(size_t(width));
    m_row.resize(size_t(width) * px);
    GifRowOrder order(height, d.Interlace);
    for (int n = 0; n < height; n++, order.advance()) {
        if (DGifGetLine(m_gif, m_indices.data(), width) != GIF_OK) return false;
        uint8_t* o = m_row.data();
        const uint8_t* index = m_indices.data();
        if (alpha) {
            for (int x = 0; x < width; x++, o += 4) std::memcpy(o, lut[index[x]], 4);
        } else {
            for (int x = 0; x < width; x++, o += 3) std::memcpy(o, lut[index[x]], 3);
        }
        // Native rows count from the bottom.
        const int y = height - 1 - order.row();
        if (img.puttile(0, y, width - 1, y, m_row.data(), nullptr, nullptr, width) != 0)
            return false;
    }
    return true;
}

int FLgifreader::convert(FLfile* in, FLfile* out) {
    int error = 0;
    m_gif = DGifOpen(in, gifRead, &error);
    if (!m_gif) return -1;
    if (const ColorMapObject* map = m_gif->SColorMap) {
        m_globalCount = map->ColorCount < 256 ? map->ColorCount : 256;
        for (int i = 0; i < m_globalCount; i++) {
            m_global[i][0] = map->Colors[i].Red;
            m_global[i][1] = map->Colors[i].Green;
            m_global[i][2] = map->Colors[i].Blue;
        }
    } else {
        // Without a global map every index shows a default colour, index i entry i mod 16.
        m_globalCount = 256;
        for (int i = 0; i < 256; i++) std::memcpy(m_global[i], kDefaultMap[i % 16], 3);
    }
    for (;;) {
        GifRecordType type;
        // A record that cannot be read or is of no known kind ends the file, as the trailer does.
        if (DGifGetRecordType(m_gif, &type) != GIF_OK || type == TERMINATE_RECORD_TYPE) break;
        if (type == IMAGE_DESC_RECORD_TYPE) {
            if (!readRaster(out)) return -1;
        } else if (type == EXTENSION_RECORD_TYPE) {
            if (!extension()) return -1;
        } else {
            break;
        }
    }
    // No image at all is a failed conversion.
    return m_image && m_image->close() == 0 ? 0 : -1;
}

FLgifreader gifReader;

} // namespace
