// Softimage PIC images: a 104-byte big-endian header (magic 0x5380F634, version, comment,
// "PICT", width, height, pixel ratio, fields), a chain of 4-byte channel packets (chained,
// bits per channel, type, channel mask: 0x80 red, 0x40 green, 0x20 blue, 0x10 alpha) and the
// rows, top row first, each holding one record per packet for the channels of its mask in the
// order red, green, blue, alpha. A record is uncompressed (type 0), pure run-length (1:
// count, value) or mixed (2: b < 128 then b + 1 raw values; 129 to 255 then one value
// repeated b - 127 times; 128 then a 16-bit count and one value). A value is one byte of each
// channel of the record.
//
// The writer stores red, green and blue in one mixed record and alpha, when the image has it,
// in a second one.
#include "FLconverter.h"
#include "FLxtio.h"
#include "ILimage.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

const uint32_t kMagic = 0x5380F634;
// A chain longer than this is no picture: four channels need at most four packets.
const size_t kMaxPackets = 256;

float befloat(const uint8_t* p) {
    const uint32_t v = FLbe32(p);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

void putbefloat(uint8_t* p, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    FLputbe32(p, v);
}

struct Packet {
    uint8_t chained, size, type, mask;
};

// The channels of a record: where each goes in (or comes from) a native pixel.
struct Targets {
    int count = 0;
    int at[4];
};

} // namespace

class FLsftreader : public FLconverter {
public:
    const char* name() override { return "Softimage Reader"; }
    int convert(FLfile* in, FLfile* out) override;
    FLconverter* dup() override { return new FLsftreader; }

private:
    // Fills one native row, zeroed first, record by record: 0, or 1 on any error.
    int getrow(FLfile* in, uint8_t* row);
    int readraw(FLfile* in, uint8_t* row, const Targets& t);
    int readrle(FLfile* in, uint8_t* row, const Targets& t);
    int readmix(FLfile* in, uint8_t* row, const Targets& t);
    // Sets `count` pixels from x on to the value.
    void fill(uint8_t* row, const Targets& t, int x, int count, const uint8_t* value);

    std::vector<Packet> m_packets;
    int m_width = 0, m_pixel = 3;
    std::vector<uint8_t> m_raw;
};

void FLsftreader::fill(uint8_t* row, const Targets& t, int x, int count, const uint8_t* value) {
    for (int i = 0; i < count; i++, x++)
        for (int c = 0; c < t.count; c++) row[size_t(x) * unsigned(m_pixel) + unsigned(t.at[c])] = value[c];
}

int FLsftreader::readraw(FLfile* in, uint8_t* row, const Targets& t) {
    const unsigned n = unsigned(m_width) * unsigned(t.count);
    if (!FLreadall(in, m_raw.data(), n)) return 1;
    for (int x = 0; x < m_width; x++) fill(row, t, x, 1, m_raw.data() + size_t(x) * unsigned(t.count));
    return 0;
}

int FLsftreader::readrle(FLfile* in, uint8_t* row, const Targets& t) {
    uint8_t run[5];
    for (int x = 0; x < m_width;) {
        if (!FLreadall(in, run, 1 + unsigned(t.count))) return 1;
        const int count = run[0] < m_width - x ? run[0] : m_width - x;
        fill(row, t, x, count, run + 1);
        x += count;
    }
    return 0;
}

int FLsftreader::readmix(FLfile* in, uint8_t* row, const Targets& t) {
    for (int x = 0; x < m_width;) {
        uint8_t b;
        if (!FLreadall(in, &b, 1)) return 1;
        if (b < 128) {
            const int count = b + 1;
            if (count > m_width - x || !FLreadall(in, m_raw.data(), unsigned(count * t.count))) return 1;
            for (int i = 0; i < count; i++) fill(row, t, x + i, 1, m_raw.data() + i * t.count);
            x += count;
            continue;
        }
        int count = b - 127;
        if (b == 128) {
            uint8_t c[2];
            if (!FLreadall(in, c, 2)) return 1;
            count = int(FLbe16(c));
        }
        uint8_t value[4];
        if (count > m_width - x || !FLreadall(in, value, unsigned(t.count))) return 1;
        fill(row, t, x, count, value);
        x += count;
    }
    return 0;
}

int FLsftreader::getrow(FLfile* in, uint8_t* row) {
    std::memset(row, 0, size_t(m_width) * unsigned(m_pixel));
    // Native positions of red, green, blue and alpha.
    static const int withAlpha[4] = {3, 2, 1, 0}, colorOnly[4] = {2, 1, 0, -1};
    const int* position = m_pixel == 4 ? withAlpha : colorOnly;
    for (const Packet& p : m_packets) {
        Targets t;
        for (int c = 0; c < 4; c++)
            if (p.mask & (0x80 >> c) && position[c] >= 0) t.at[t.count++] = position[c];
        int r = 1;
        switch (p.type & 15) {
        case 0: r = readraw(in, row, t); break;
        case 1: r = readrle(in, row, t); break;
        case 2: r = readmix(in, row, t); break;
        default: return 1;
        }
        if (r) return 1;
    }
    return 0;
}

int FLsftreader::convert(FLfile* in, FLfile* out) {
    uint8_t h[104];
    if (!FLreadall(in, h, sizeof h) || FLbe32(h) != kMagic || std::memcmp(h + 88, "PICT", 4) != 0)
        return -1;
    m_width = int(FLbe16(h + 92));
    const int height = int(FLbe16(h + 94));
    float ratio = befloat(h + 96);
    if (!(ratio > 0)) ratio = 1;
    bool alpha = false;
    for (;;) {
        uint8_t b[4];
        if (m_packets.size() >= kMaxPackets || !FLreadall(in, b, 4)) return -1;
        const Packet p = {b[0], b[1], b[2], b[3]};
        if (p.size > 8) return -1;
        if (p.mask & 0x10) alpha = true;
        m_packets.push_back(p);
        if (!p.chained) break;
    }
    m_pixel = alpha ? 4 : 3;
    // A run packet fills up to 65535 pixels from a few bytes, so a tiny file can claim an
    // image of billions of pixels: a header claiming thousands of times more pixels than its
    // file has bytes is refused before its rows are made.
    const long fileSize = in->filesize();
    if (fileSize > 0 && double(m_width) * height > 4096.0 * double(fileSize)) {
        std::fprintf(stderr, "Softimage: invalid header - image larger than the file\n");
        return -1;
    }

    std::unique_ptr<ILimage> img(new ILimage(out));
    if (!img->isopen()) return -1;
    if (img->set(ILimage::K_PACKED, 1) != 0 || img->set(ILimage::K_ORIENT, 1) != 0 ||
        img->set(ILimage::K_SIZE, m_width, height) != 0 || img->set(ILimage::K_FORMAT, "Softimage") != 0 ||
        img->set(ILimage::K_CHANNELS, alpha ? 3u : 1u) != 0 || img->set(ILimage::K_BYTES, 1) != 0 ||
        img->set(ILimage::K_TILESIZE, m_width, 16) != 0 || img->set(ILimage::K_PIXASPECT, 1.0 / double(ratio)) != 0)
        return -1;
    m_raw.resize(size_t(m_width) * 4);
    for (int y = 0; y < height; y++) {
        void* line = nullptr;
        if (img->bgnline(&line, nullptr, nullptr) != 0) return -1;
        if (getrow(in, static_cast<uint8_t*>(line)) != 0) return -1;
        if (img->endline() != 0) return -1;
    }
    return img->close() == 0 ? 0 : -1;
}

class FLsftwriter : public FLconverter {
public:
    const char* name() override { return "Softimage Writer"; }
    int convert(FLfile* in, FLfile* out) override;
    FLconverter* dup() override { return new FLsftwriter; }

private:
    // One row: a mixed record of red, green, blue, then one of alpha when the image has it.
    bool writeline(FLfile* out, const uint8_t* row);
    // One mixed record of the channels of t, taken from four-channel native pixels.
    bool writepack(FLfile* out, const uint8_t* row, const Targets& t);

    int m_width = 0;
    bool m_alpha = false;
    std::vector<uint8_t> m_record;
};

bool FLsftwriter::writeline(FLfile* out, const uint8_t* row) {
    Targets color;
    color.count = 3, color.at[0] = 3, color.at[1] = 2, color.at[2] = 1;
    if (!writepack(out, row, color)) return false;
    if (!m_alpha) return true;
    Targets alpha;
    alpha.count = 1, alpha.at[0] = 0;
    return writepack(out, row, alpha);
}

bool FLsftwriter::writepack(FLfile* out, const uint8_t* row, const Targets& t) {
    m_record.clear();
    auto same = [&](int a, int b) {
        for (int c = 0; c < t.count; c++)
            if (row[size_t(a) * 4 + unsigned(t.at[c])] != row[size_t(b) * 4 + unsigned(t.at[c])]) return false;
        return true;
    };
    auto value = [&](int x) {
        for (int c = 0; c < t.count; c++) m_record.push_back(row[size_t(x) * 4 + unsigned(t.at[c])]);
    };
    // Pending pixels: a raw group [start, start + raw) or a run of `run` copies of pixel start.
    int start = 0, raw = 0, run = 0;
    auto flushRaw = [&](int count) {
        m_record.push_back(uint8_t(count - 1));
        for (int i = 0; i < count; i++) value(start + i);
    };
    auto flushRun = [&] {
        if (run < 128) {
            m_record.push_back(uint8_t(run + 127));
        } else {
            m_record.push_back(128);
            m_record.push_back(uint8_t(run >> 8));
            m_record.push_back(uint8_t(run));
        }
        value(start);
    };
    for (int x = 0; x < m_width; x++) {
        if (run) {
            if (same(x, start)) {
                if (++run == 65535) {
                    flushRun();
                    run = 0;
                }
                continue;
            }
            flushRun();
            run = 0;
        } else if (raw) {
            if (same(x, start + raw - 1)) {
                // The last raw pixel opens a run with this one.
                if (raw > 1) flushRaw(raw - 1);
                start = x - 1, raw = 0, run = 2;
                continue;
            }
            if (++raw == 128) {
                flushRaw(128);
                raw = 0;
            }
            continue;
        }
        start = x, raw = 1;
    }
    if (run) flushRun();
    if (raw) flushRaw(raw);
    return FLwriteall(out, m_record.data(), unsigned(m_record.size()));
}

int FLsftwriter::convert(FLfile* in, FLfile* out) {
    std::unique_ptr<ILimage> img(new ILimage(in));
    if (!img->isopen()) return -1;
    int height = 0;
    unsigned flags = 0;
    double aspect = 1;
    if (img->get(ILimage::K_SIZE, &m_width, &height) != 0 || img->get(ILimage::K_CHANNELS, &flags) != 0 ||
        img->get(ILimage::K_PIXASPECT, &aspect) != 0 || img->set(ILimage::K_ORIENT, 1) != 0 ||
        img->set(ILimage::K_PACKED, 0) != 0 || img->set(ILimage::K_BYTES, 1) != 0)
        return -1;
    m_alpha = (flags & ILimage::C_ALPHA) != 0;

    uint8_t h[104 + 8] = {};
    FLputbe32(h, kMagic);
    putbefloat(h + 4, 3.01f);
    const char comment[] = "Orvik: Softimage Translator\n";
    std::memcpy(h + 8, comment, sizeof comment - 1);
    std::memcpy(h + 88, "PICT", 4);
    FLputbe16(h + 92, unsigned(m_width));
    FLputbe16(h + 94, unsigned(height));
    putbefloat(h + 96, float(1.0 / (aspect > 0 ? aspect : 1.0)));
    FLputbe16(h + 100, 3);
    const uint8_t color[4] = {uint8_t(m_alpha ? 1 : 0), 8, 2, 0xE0}, alpha[4] = {0, 8, 2, 0x10};
    std::memcpy(h + 104, color, 4);
    std::memcpy(h + 108, alpha, 4);
    if (!FLwriteall(out, h, m_alpha ? 112 : 108)) return -1;

    // An image without colour data is written black.
    const bool hasColor = FLhascolor(flags);
    const std::vector<uint8_t> black(hasColor ? 0 : size_t(m_width) * 4);
    for (int y = 0; y < height; y++) {
        const void* line = nullptr;
        if (img->bgnline(&line, nullptr, nullptr) != 0) return -1;
        if (!writeline(out, hasColor ? static_cast<const uint8_t*>(line) : black.data())) return -1;
        if (img->endline() != 0) return -1;
    }
    return 0;
}

static FLsftreader sftReader;
static FLsftwriter sftWriter;
