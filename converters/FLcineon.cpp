// Cineon files (header version V4.5) of 10-bit samples packed three to a big-endian 32-bit
// word, on the header record shared with the Cineon translator (ZuxCineonHeader). The reader
// takes 1, 3 or 4 channels (the fourth is not kept) in the eight orientations, delivering
// 16-bit samples: colour widened to the full range, one channel shifted up; the transposed
// orientations as 64 x 64 tiles. The writer stores three channels, top row first unless the
// stream is bottom first and ZU_CINEON_TOPDOWN says otherwise.
#include "FLconverter.h"
#include "FLxtio.h"
#include "ILimage.h"
#include "ZuxCineonHeader.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Converts Cineon data to and from ILimage streams with two converters that hold no fields, so the
// state of a conversion lives in the locals of one convert call. Reading takes the header, refuses
// what it cannot handle, skips to the samples and follows one of three loops: tiles for transposed
// files, a running sample stream for one channel, whole lines for the rest. Writing goes the other
// way: header, zero filling, then one packed word a pixel. Both need the header record swapped at
// the right moment, straight after reading and just before storing.
const int kGeneric = 1024;

uint32_t wordAt(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// The three 10-bit samples of a word, from its top bits down.
inline void samples(uint32_t w, uint32_t* s) {
    // The low two bits of the word are padding, so the samples start at bits 22, 12 and 2:
    // 0xFFC00000 gives 1023, 0, 0.
    s[0] = (w >> 22) & 1023;
    s[1] = (w >> 12) & 1023;
    s[2] = (w >> 2) & 1023;
}

// Moves a file forward to `to`: a seek, or reading and dropping on a source that cannot seek.
bool skipTo(FLfile* f, long to) {
    // Being there already succeeds without a seek, so a pipe standing at its data is accepted.
    if (f->tell() == to) return true;
    if (f->seek(to, SEEK_SET) == 0) return true;
    uint8_t buf[4096];
    while (f->tell() < to) {
        // The last piece is cut so that the reading stops exactly at the target: 5000 bytes go as
        // 4096 and 904.
        const long n = std::min<long>(sizeof buf, to - f->tell());
        if (!FLreadall(f, buf, unsigned(n))) return false;
    }
    // A target behind the current position skips the loop and fails here, since dropped bytes
    // cannot be read again.
    return f->tell() == to;
}

int refuse(const char* why) {
    std::fprintf(stderr, "Cineon: %s\n", why);
    return -1;
}

} // namespace

class FLcinreader : public FLconverter {
public:
    const char* name() override { return "CIN Reader"; }
    int convert(FLfile* in, FLfile* out) override;
    FLconverter* dup() override { return new FLcinreader; }
};

int FLcinreader::convert(FLfile* in, FLfile* out) {
    ZuxCineonHeader h;
    h.clear();
    // The bytes land directly in the record, so its first 1024 bytes must keep the layout of the
    // file.
    if (!FLreadall(in, &h, kGeneric)) return -1;
    h.swap();
    const int channels = h.channels, orientation = h.orientation;
    const bool transposed = orientation >= 4 && orientation <= 7;
    // One-channel and four-channel transposed files are refused with the channel text.
    if ((channels != 1 && channels != 3 && channels != 4) || orientation > 7 || (transposed && channels != 3))
        return refuse("unsupported number of channel");
    // The second and third channel entries count only when there is colour; a one-channel file is
    // judged by its first entry alone.
    if (h.channel[0].bitsPerPixel != 10 ||
        (channels > 1 && (h.channel[1].bitsPerPixel != 10 || h.channel[2].bitsPerPixel != 10)))
        return refuse("unsupported number of bits per pixel");
    if (h.packing != ZuxCineonHeader::ThreePerWord) return refuse("unsupported packing mode");
    if (h.interleave != 0) return refuse("unsupported interleave mode");
    // These are file terms, a line being a run of pixels as stored, and the first channel's size
    // stands for all. The 32768 limit keeps the later products small: a band of 64 lines takes at
    // most 8 MB.
    const uint32_t pixels = h.channel[0].pixelsPerLine, lines = h.channel[0].linesPerImage;
    if (pixels < 1 || pixels > 32768 || lines < 1 || lines > 32768) return refuse("unsupported image size");
    const long data = long(h.imageOffset);
    // An offset inside the generic header is refused, as those bytes have already been consumed.
    if (data < kGeneric || !skipTo(in, data)) {
        in->perror(nullptr);
        return -1;
    }

    // In a transposed file each stored line is an image column, so the sizes trade places: 100
    // lines of 200 pixels make an image 100 wide and 200 high.
    const int width = int(transposed ? lines : pixels), height = int(transposed ? pixels : lines);
    std::unique_ptr<ILimage> img(new ILimage(out));
    if (!img->isopen()) return -1;
    // Both divisions round up to count partial tiles, and the product must match the puttile calls
    // below: 100 lines of 200 pixels give 2 x 4 = 8.
    if (transposed && img->set(ILimage::K_TILECOUNT, int(((lines + 63) / 64) * ((pixels + 63) / 64))) != 0) return -1;
    if (img->set(ILimage::K_BYTES, 2) != 0 || img->set(ILimage::K_PACKED, 1) != 0 ||
        img->set(ILimage::K_SIZE, width, height) != 0 || img->set(ILimage::K_CHANNELS, channels == 1 ? 0u : 1u) != 0 ||
        img->set(ILimage::K_FORMAT, "Cineon") != 0)
        return -1;
    const bool mirrored = orientation == 2 || orientation == 3;
    long shift = 0;
    // One-channel files with even orientations are delivered top row first, so their lines pass
    // through in file order and no seek is needed. Orientations 1 and 3 already have their lines
    // in the bottom-first order and need neither branch.
    if (channels == 1 && orientation % 2 == 0) {
        if (img->set(ILimage::K_ORIENT, 1) != 0 || img->header() != 0) return -1;
    } else if (orientation != 1 && orientation != 3) {
        // A copy of what is left of a pipe starts where the reading stood: positions in it
        // are the file's less what was consumed.
        const long consumed = in->tell();
        if (in->enable_seek() != 0) {
            in->perror(nullptr);
            return -1;
        }
        // With 2048 bytes consumed and a copy starting at 0, the shift is -2048 and file offset
        // 2048 becomes position 0. If the position does not change, the shift is 0.
        shift = in->tell() - consumed;
    }

    if (transposed) {
        // Bands of up to 64 file lines (native columns), cut into pieces of up to 64 pixels
        // (native rows): one tile each, its rows stored from the bottom up.
        const size_t lineBytes = size_t(pixels) * 4;
        std::vector<uint8_t> band(lineBytes * 64);
        std::vector<uint16_t> tile(64 * 64 * 3);
        const bool flipColumns = orientation == 5 || orientation == 7;
        const bool topFirst = orientation == 4 || orientation == 5;
        for (uint32_t l0 = 0; l0 < lines; l0 += 64) {
            const uint32_t nl = std::min<uint32_t>(64, lines - l0);
            if (!FLreadall(in, band.data(), unsigned(nl * lineBytes))) return -1;
            for (uint32_t p0 = 0; p0 < pixels; p0 += 64) {
                const uint32_t np = std::min<uint32_t>(64, pixels - p0);
                // With flipped columns the bands run from the right edge inwards. For a width of
                // 100, the first band of 64 lines covers columns 36 to 99 and the last, of 36
                // lines, columns 0 to 35. y1 follows the same rule for rows.
                const int x1 = flipColumns ? width - int(l0 + nl) : int(l0);
                const int y1 = topFirst ? height - int(p0 + np) : int(p0);
                for (uint32_t l = 0; l < nl; l++)
                    for (uint32_t p = 0; p < np; p++) {
                        uint32_t s[3];
                        samples(wordAt(band.data() + l * lineBytes + (p0 + p) * 4), s);
                        const int col = (flipColumns ? width - 1 - int(l0 + l) : int(l0 + l)) - x1;
                        const int row = (topFirst ? height - 1 - int(p0 + p) : int(p0 + p)) - y1;
                        // Rows in the tile are nl pixels long, not 64, so a narrow tile at the
                        // edge is packed tightly, matching the corners given to puttile.
                        uint16_t* px = tile.data() + (size_t(row) * nl + size_t(col)) * 3;
                        // The word holds red first while the stream wants B, G, R, hence the
                        // reversed indices.
                        px[0] = ZuxCineonHeader::widen(s[2]);
                        px[1] = ZuxCineonHeader::widen(s[1]);
                        px[2] = ZuxCineonHeader::widen(s[0]);
                    }
                if (img->puttile(x1, y1, x1 + int(nl) - 1, y1 + int(np) - 1, tile.data(), nullptr, nullptr, 0) != 0)
                    return -1;
            }
        }
        return img->close() == 0 ? 0 : -1;
    }

    if (channels == 1) {
        // Samples run on across line ends: a block of words at a time, each line filled as
        // its samples come.
        std::vector<uint8_t> block(16384);
        size_t have = 0, at = 0;
        // The unpacked samples and their count outlive the line loop. With a width of 4, the first
        // line uses one whole word and one sample of the next, and the second line goes on with
        // that word's second sample.
        uint32_t pending[3];
        int left = 0;
        for (int y = 0; y < height; y++) {
            void* line = nullptr;
            if (img->bgnline(&line, nullptr, nullptr) != 0) return -1;
            uint16_t* row = static_cast<uint16_t*>(line);
            for (int x = 0; x < width; x++) {
                if (left == 0) {
                    if (at + 4 > have) {
                        // Up to three bytes of a word split between two reads move to the front,
                        // so that the next read completes it.
                        const size_t keep = have - at;
                        std::memmove(block.data(), block.data() + at, keep);
                        const int n = in->read(block.data() + keep, unsigned(block.size() - keep));
                        if (n <= 0 || keep + size_t(n) < 4) return -1;
                        have = keep + size_t(n);
                        at = 0;
                    }
                    samples(wordAt(block.data() + at), pending);
                    at += 4;
                    left = 3;
                }
                // As left falls from 3 to 1 the index rises from 0 to 2. The plain shift takes
                // 1023 to 65472, not to 65535.
                const uint16_t v = uint16_t(pending[3 - left--] << 6);
                row[mirrored ? width - 1 - x : x] = v;
            }
            if (img->endline() != 0) return -1;
        }
        return img->close() == 0 ? 0 : -1;
    }

    // Three or four channels: a word of red, green, blue a pixel (and a fifth byte skipped).
    const size_t step = channels == 4 ? 5 : 4, lineBytes = size_t(width) * step;
    std::vector<uint8_t> buf(lineBytes);
    const bool fromLast = orientation == 0 || orientation == 2;
    for (int i = 0; i < height; i++) {
        // Top-first files are read from their last line back, because the stream takes the bottom
        // row first. With 3 lines, the first pass skips two line lengths past the data start. Each
        // later target lies behind the position just read to, which is why seeking was enabled
        // above.
        if (fromLast && !skipTo(in, data + shift + long(height - 1 - i) * long(lineBytes))) return -1;
        if (!FLreadall(in, buf.data(), unsigned(lineBytes))) return -1;
        void* line = nullptr;
        if (img->bgnline(&line, nullptr, nullptr) != 0) {
            img->perror(nullptr);
            return -1;
        }
        uint16_t* row = static_cast<uint16_t*>(line);
        for (int x = 0; x < width; x++) {
            uint32_t s[3];
            samples(wordAt(buf.data() + size_t(x) * step), s);
            uint16_t* px = row + size_t(mirrored ? width - 1 - x : x) * 3;
            px[0] = ZuxCineonHeader::widen(s[2]);
            px[1] = ZuxCineonHeader::widen(s[1]);
            px[2] = ZuxCineonHeader::widen(s[0]);
        }
        if (img->endline() != 0) return -1;
    }
    return img->close() == 0 ? 0 : -1;
}

class FLcinwriter : public FLconverter {
public:
    const char* name() override { return "CIN Writer"; }
    int convert(FLfile* in, FLfile* out) override;
    FLconverter* dup() override { return new FLcinwriter; }
};

int FLcinwriter::convert(FLfile* in, FLfile* out) {
    const char* topDown = std::getenv("ZU_CINEON_TOPDOWN");
    // An unset variable counts as top first; once set, only a value beginning with 1 does.
    const bool topFirst = !topDown || topDown[0] == '1';
    std::unique_ptr<ILimage> img(new ILimage(in));
    if (!img->isopen()) return -1;
    int width = 0, height = 0, recorded = 0;
    unsigned flags = 0;
    if (img->get(ILimage::K_SIZE, &width, &height) != 0 || img->get(ILimage::K_CHANNELS, &flags) != 0 ||
        img->get(ILimage::K_ORIENT, &recorded) != 0 || img->set(ILimage::K_BYTES, 2) != 0 ||
        img->set(ILimage::K_PACKED, 1) != 0)
        return -1;
    flags &= ~unsigned(ILimage::C_DEPTH);
    // A stream recorded top first stays so whatever the variable says; the variable decides only
    // for bottom-first ones. The orientation stored in the header below must agree with this
    // choice, or the picture would be read upside down.
    const bool down = recorded != 0 || topFirst;
    if (img->set(ILimage::K_ORIENT, down ? 1 : 0) != 0) return -1;

    ZuxCineonHeader h;
    h.clear();
    h.magic = ZuxCineonHeader::magicNumber;
    h.imageOffset = 2048;
    h.genericLength = 1024;
    h.industryLength = 1024;
    h.userLength = 0;
    // Widening to 64 bits before multiplying keeps the product out of int overflow: 2048 x 1556
    // gives 12748800 bytes with the headers.
    h.fileSize = uint32_t(uint64_t(width) * height * 4 + 2048);
    std::memcpy(h.version, "V4.5", 4);
    // An output without a name gets an empty one, since strncpy must not be given a null pointer.
    const char* name = out->filename() ? out->filename() : "";
    std::strncpy(h.fileName, name, 99);
    std::memcpy(h.creationDate, "1996:01:01", 10);
    std::memcpy(h.creationTime, "20:20:20PDT", 11);
    h.orientation = down ? 0 : 1;
    h.channels = 3;
    for (int c = 0; c < 3; c++) {
        ZuxCineonChannel& ch = h.channel[c];
        ch.designator[0] = 0;
        ch.designator[1] = uint8_t(c + 1);
        ch.bitsPerPixel = 10;
        ch.pixelsPerLine = uint32_t(width);
        ch.linesPerImage = uint32_t(height);
        ch.maxData = 1023.0f;
        ch.maxQuantity = 2.0f;
    }
    h.whitePoint[0] = 0.31f, h.whitePoint[1] = 0.316f;
    h.redPrimary[0] = 0.67f, h.redPrimary[1] = 0.336f;
    h.greenPrimary[0] = 0.21f, h.greenPrimary[1] = 0.71f;
    h.bluePrimary[0] = 0.14f, h.bluePrimary[1] = 0.08f;
    h.interleave = 0;
    h.packing = ZuxCineonHeader::ThreePerWord;
    std::memcpy(h.originFileName, h.fileName, sizeof h.fileName);
    std::memcpy(h.originDate, "1996:01:01", 10);
    std::memcpy(h.originTime, "20:20:20PDT", 11);
    h.xDevicePitch = 166.67f;
    h.yDevicePitch = 166.94f;
    h.imageGamma = 1.0f;
    // Every field has to be set before this point, as a later assignment would be stored in native
    // byte order.
    h.swap();
    if (!FLwriteall(out, &h, kGeneric)) return -1;
    // These 1024 bytes fill the industry part, so the pixels begin at 2048 as imageOffset
    // promises.
    std::vector<uint8_t> zeros(1024);
    if (!FLwriteall(out, zeros.data(), unsigned(zeros.size()))) return -1;

    const bool colour = (flags & ILimage::C_COLOR) != 0, alpha = (flags & ILimage::C_ALPHA) != 0;
    const bool grey = !colour && !(flags & ILimage::C_NOCOLOR);
    // The count of samples a pixel in the rows getline delivers, at most 4, which is what the line
    // buffer allows for. With alpha alone or no channels, neither branch below sets a value and
    // the pixels come out black.
    const int ch = colour ? 3 + (alpha ? 1 : 0) : grey ? 1 + (alpha ? 1 : 0) : (alpha ? 1 : 0);
    std::vector<uint16_t> line(size_t(width) * 4);
    std::vector<uint8_t> words(size_t(width) * 4);
    for (int y = 0; y < height; y++) {
        if (img->getline(line.data(), nullptr, nullptr) != 0) return -1;
        for (int x = 0; x < width; x++) {
            const uint16_t* p = line.data() + size_t(x) * ch;
            uint32_t r = 0, g = 0, b = 0;
            if (colour) {
                const int o = alpha ? 1 : 0; // A, B, G, R or B, G, R
                // Dropping six bits takes 65535 to 1023.
                b = p[o] >> 6, g = p[o + 1] >> 6, r = p[o + 2] >> 6;
            } else if (grey) {
                r = g = b = p[alpha ? 1 : 0] >> 6; // A, Y or Y
            }
            // The inverse of samples(): full white packs to 0xFFFFFFFC, the two padding bits
            // staying 0.
            const uint32_t w = r << 22 | g << 12 | b << 2;
            uint8_t* q = words.data() + size_t(x) * 4;
            q[0] = uint8_t(w >> 24), q[1] = uint8_t(w >> 16), q[2] = uint8_t(w >> 8), q[3] = uint8_t(w);
        }
        // Rows follow each other without padding, four bytes a pixel, the same line length the
        // reader assumes for three channels.
        if (!FLwriteall(out, words.data(), unsigned(words.size()))) return -1;
    }
    return 0;
}

static FLcinreader cinReader;
static FLcinwriter cinWriter;
