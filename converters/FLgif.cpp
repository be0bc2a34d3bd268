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

// giflib takes any code it reads as a string: a code past the next free one (which the
// table does not hold yet) comes out as a made-up string. This follows the code stream of
// each image as giflib reads it (descriptor, local map, code size, data sub-blocks) with
// giflib's code widths and the length of every table entry, and notes how many pixels came
// before the first such code: the image ends before the row it falls in.
class GifCodeCheck {
public:
    // The next bytes read are an image descriptor (its separator already read).
    void startImage() {
        m_state = DESCRIPTOR;
        m_skip = 9;
        m_bad = false;
        m_badAt = 0;
    }
    // True when an undefined code came before pixel `pixels` of the image.
    bool badBefore(uint64_t pixels) const { return m_bad && m_badAt < pixels; }

    void feed(const uint8_t* p, int n) {
        while (n > 0 && m_state != OFF) {
            if (m_state != DATA) {
                byte(*p++);
                n--;
                continue;
            }
            // The code bytes of the sub-block in one run.
            const int k = n < m_skip ? n : m_skip;
            codes(p, k);
            p += k;
            n -= k;
            if (m_state == DATA && (m_skip -= k) == 0) m_state = BLOCK_SIZE;
        }
    }

private:
    enum State { OFF, DESCRIPTOR, MAP, CODE_SIZE, BLOCK_SIZE, DATA };

    // The bytes of a descriptor, map, code size or sub-block size.
    void byte(uint8_t b) {
        switch (m_state) {
        case DESCRIPTOR:
            if (--m_skip == 0) {
                // The last byte is the flags byte: a local map follows when bit 7 is set.
                m_skip = b & 0x80 ? 3 << ((b & 7) + 1) : 0;
                m_state = m_skip ? MAP : CODE_SIZE;
            }
            break;
        case MAP:
            if (--m_skip == 0) m_state = CODE_SIZE;
            break;
        case CODE_SIZE:
            // giflib refuses sizes of 12 and more itself.
            if (b > 11) {
                m_state = OFF;
                break;
            }
            m_clear = 1 << b;
            m_minWidth = b + 1;
            // An index is a string of one.
            for (int i = 0; i < m_clear; i++) m_length[i] = 1;
            clear();
            m_acc = 0;
            m_bits = 0;
            m_pixels = 0;
            m_state = BLOCK_SIZE;
            break;
        case BLOCK_SIZE:
            m_skip = b;
            m_state = b ? DATA : OFF;
            break;
        case DATA:
        case OFF:
            break;
        }
    }

    // Code bytes: each code read with giflib's width, until the end code or the first
    // undefined code. The state lives in locals for the run.
    void codes(const uint8_t* p, int n) {
        uint32_t acc = m_acc;
        int bits = m_bits, width = m_width, maxCode = m_maxCode, running = m_running;
        int next = m_next, prev = m_prev;
        uint64_t pixels = m_pixels;
        const int clearCode = m_clear;
        for (int i = 0; i < n; i++) {
            acc |= uint32_t(p[i]) << bits;
            bits += 8;
            while (bits >= width) {
                const int code = int(acc & ((1u << width) - 1));
                acc >>= width;
                bits -= width;
                // giflib widens the codes as it reads them, before it looks at the code.
                if (running < 4097 && ++running > maxCode && width < 12) {
                    maxCode <<= 1;
                    width++;
                }
                if (code == clearCode) {
                    width = m_minWidth;
                    maxCode = 1 << width;
                    running = next = clearCode + 2;
                    prev = -1;
                    continue;
                }
                if (code == clearCode + 1) { // the end: giflib checks the pixel count
                    m_state = OFF;
                    return;
                }
                // A string code needs the one before it; past the next free code nothing is
                // defined (tested without branching on the kind of code, which the data
                // decides and no prediction can guess).
                if ((code > next) | ((prev < 0) & (code > clearCode))) {
                    m_bad = true;
                    m_badAt = pixels;
                    m_state = OFF;
                    return;
                }
                // The new entry is the previous string and one more index; a code equal to
                // the next free one is that entry.
                const int entry = m_length[prev < 0 ? 0 : prev] + 1;
                pixels += uint64_t(code < next ? m_length[code] : entry);
                if (prev >= 0 && next < 4096) m_length[next++] = uint16_t(entry);
                prev = code;
            }
        }
        m_acc = acc;
        m_bits = bits;
        m_width = width;
        m_maxCode = maxCode;
        m_running = running;
        m_next = next;
        m_prev = prev;
        m_pixels = pixels;
    }

    void clear() {
        m_width = m_minWidth;
        m_maxCode = 1 << m_width;
        m_running = m_clear + 2;
        m_next = m_clear + 2;
        m_prev = -1;
    }

    State m_state = OFF;
    int m_skip = 0;
    bool m_bad = false;
    uint64_t m_badAt = 0, m_pixels = 0;
    int m_clear = 0, m_minWidth = 0, m_width = 0, m_maxCode = 0;
    // giflib's code counter (for the code widths), the next free entry, the previous code.
    int m_running = 0, m_next = 0, m_prev = -1;
    uint32_t m_acc = 0;
    int m_bits = 0;
    // Pixels of each code: 1 for an index, the string's length for a table entry.
    uint16_t m_length[4096] = {};
};

// What giflib reads from: the file, and the check of the code streams.
struct GifInput {
    FLfile* file;
    GifCodeCheck check;
};

// giflib's read procedure: as many of the n bytes as the file still has (a pipe may hand
// out fewer than asked at a time).
int gifRead(GifFileType* gif, GifByteType* to, int n) {
    GifInput* in = static_cast<GifInput*>(gif->UserData);
    int done = 0;
    while (done < n) {
        const int r = in->file->read(to + done, unsigned(n - done));
        if (r <= 0) break;
        done += r;
    }
    in->check.feed(to, done);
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
    GifInput m_input{};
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
    m_input.check.startImage();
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
        // The transparent index is alpha 0 and, premultiplied, colour 0.
        uint8_t* p = lut[i];
        if (alpha && i == m_transparentIndex) continue;
        if (alpha) *p++ = 255;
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
        if (DGifGetLine(m_gif, m_indices.data(), width) != GIF_OK ||
            m_input.check.badBefore(uint64_t(n + 1) * uint64_t(width)))
            return false;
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
    m_input.file = in;
    m_gif = DGifOpen(&m_input, gifRead, &error);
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
