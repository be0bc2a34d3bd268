// Portable anymap files: bitmaps, grey maps and pixel maps, each in text (P1, P2, P3) and in
// binary form (P4, P5, P6). The reader tokenises the header and the text forms through a
// look-ahead buffer of its own with push-back; samples are stored as they are, or scaled to
// the full range when the file's scope sets pbm_rescale. Maps whose maximum is above 255 give
// 16-bit samples (binary ones hold two big-endian bytes a sample). The writer writes binary
// grey maps (P5) and pixel maps (P6) of 8-bit samples.
#include "FLconverter.h"
#include "FLxtio.h"
#include "ILimage.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The reader's input: a 16,384-byte look-ahead buffer filled at its end, so that bytes pushed
// back fit in front of what was read.
class PnmInput {
public:
    explicit PnmInput(FLfile* f) : m_file(f), m_buf(kPushBack + kSize) {}

    // The next byte, or -1 at the end of the data.
    int get() {
        if (m_pos == m_end && !fill()) return -1;
        return m_buf[m_pos++];
    }
    // Pushes one byte back: false when there is no room in front.
    bool unread(uint8_t c) {
        if (m_pos == 0) return false;
        m_buf[--m_pos] = c;
        return true;
    }
    // n bytes into p, through the buffer: false when the data end first.
    bool read(void* p, size_t n) {
        auto* to = static_cast<uint8_t*>(p);
        const size_t have = std::min(n, m_end - m_pos);
        std::memcpy(to, &m_buf[m_pos], have);
        m_pos += have;
        return have == n || FLreadall(m_file, to + have, unsigned(n - have));
    }
    // Skips white space and comments: false at the end of the data.
    bool skipStuff() {
        for (;;) {
            const int c = get();
            if (c < 0) return false;
            if (c == '#') {
                if (!skipLine()) return false;
            } else if (!isBlank(c)) {
                return unread(uint8_t(c));
            }
        }
    }
    // Consumes through the next line feed.
    bool skipLine() {
        for (int c = get(); c != '\n'; c = get())
            if (c < 0) return false;
        return true;
    }
    // A decimal number: false when there is no digit or it overflows an int.
    bool readInt(int* v) {
        int c = get();
        if (c < '0' || c > '9') return false;
        long long n = 0;
        for (; c >= '0' && c <= '9'; c = get()) {
            n = n * 10 + (c - '0');
            if (n > INT_MAX) return false;
        }
        if (c >= 0) unread(uint8_t(c));
        *v = int(n);
        return true;
    }
    bool skipAndReadInt(int* v) { return skipStuff() && readInt(v); }

    static bool isBlank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

private:
    static const size_t kSize = 16384, kPushBack = 16;
    bool fill() {
        const int n = m_file->read(&m_buf[kPushBack], unsigned(kSize));
        if (n <= 0) return false;
        m_pos = kPushBack;
        m_end = kPushBack + size_t(n);
        return true;
    }
    FLfile* m_file;
    std::vector<uint8_t> m_buf;
    size_t m_pos = 0, m_end = 0;
};

// How a sample is stored: unchanged when no rescale is asked for, else scaled and truncated
// toward zero; an 8-bit line keeps the low byte of the result.
struct Scale {
    bool on = false;
    double factor = 1.0;
    template <class T> T operator()(uint32_t v) const {
        return T(on ? uint32_t(double(v) * factor) : v);
    }
};

template <class T> bool readRow(PnmInput& in, char form, int width, bool wide, const Scale& scale, T* row,
                                std::vector<uint8_t>& raw) {
    const int ch = form == '3' || form == '6' ? 3 : 1;
    switch (form) {
    case '1':
        for (int x = 0; x < width;) {
            const int c = in.get();
            if (c < 0) return false;
            if (c == '0' || c == '1') row[x++] = T(c == '0' ? 255 : 0);
        }
        return true;
    case '4': {
        const size_t n = (size_t(width) + 7) / 8;
        if (!in.read(raw.data(), n)) return false;
        for (int x = 0; x < width; x++) row[x] = T((raw[size_t(x) >> 3] >> (7 - (x & 7))) & 1 ? 0 : 255);
        return true;
    }
    case '2':
    case '3':
        for (int x = 0; x < width; x++)
            for (int c = ch - 1; c >= 0; c--) {
                int v;
                if (!in.skipAndReadInt(&v)) return false;
                row[size_t(x) * ch + size_t(c)] = scale.template operator()<T>(uint32_t(v));
            }
        return true;
    default: { // '5', '6'
        const size_t samples = size_t(width) * ch, bytes = wide ? 2 : 1;
        if (!in.read(raw.data(), samples * bytes)) return false;
        for (size_t i = 0; i < samples; i++) {
            const uint32_t v = wide ? uint32_t(raw[2 * i]) << 8 | raw[2 * i + 1] : raw[i];
            // Red, green, blue in the file; blue, green, red in the line.
            const size_t to = ch == 3 ? (i / 3) * 3 + (2 - i % 3) : i;
            row[to] = scale.template operator()<T>(v);
        }
        return true;
    }
    }
}

class FLpbmreader : public FLconverter {
public:
    const char* name() override { return "PBM Reader"; }
    int convert(FLfile* in, FLfile* out) override;
    FLconverter* dup() override { return new FLpbmreader; }
};

int FLpbmreader::convert(FLfile* file, FLfile* out) {
    PnmInput in(file);
    int width = 0, height = 0, maximum = 1;
    if (!in.skipStuff() || in.get() != 'P') return -1;
    const int form = in.get();
    if (form < '1' || form > '6' || !in.skipAndReadInt(&width) || !in.skipAndReadInt(&height)) return -1;
    if (width < 1 || height < 1 || width > 65535 || height > 65535) return -1;
    const bool bitmap = form == '1' || form == '4', colour = form == '3' || form == '6';
    if (!bitmap && !in.skipAndReadInt(&maximum)) return -1;
    if (form == '4' || form == '5' || form == '6') {
        // The rest of the line after the last header number.
        if (!in.skipLine()) return -1;
    }
    if (maximum > 65535) return -1;
    const int bytes = maximum > 255 ? 2 : 1;
    const bool wide = bytes == 2 && (form == '5' || form == '6');
    const uint32_t full = bytes == 2 ? 65535u : 255u;
    Scale scale;
    if (!bitmap && FLconverter::get("pbm_rescale", file->scope()) != 0) {
        if (maximum == 0) return -1;
        scale.on = uint32_t(maximum) != full;
        scale.factor = double(full) / maximum;
    }

    std::unique_ptr<ILimage> img(new ILimage(out));
    if (!img->isopen()) return -1;
    if (img->set(ILimage::K_PACKED, 1) != 0 || img->set(ILimage::K_SIZE, width, height) != 0 ||
        img->set(ILimage::K_FORMAT, "PBM") != 0 || img->set(ILimage::K_ORIENT, 1) != 0 ||
        img->set(ILimage::K_CHANNELS, colour ? 1u : 0u) != 0 || img->set(ILimage::K_BYTES, bytes) != 0 ||
        img->set(ILimage::K_TILESIZE, width, 16) != 0)
        return -1;
    std::vector<uint8_t> raw(size_t(width) * 3 * 2 + 8);
    for (int y = 0; y < height; y++) {
        void* line = nullptr;
        if (img->bgnline(&line, nullptr, nullptr) != 0) return -1;
        bool ok = false;
        FLwithsample(bytes, [&](auto t) {
            using T = decltype(t);
            if constexpr (!std::is_same_v<T, float>)
                ok = readRow(in, char(form), width, wide, scale, static_cast<T*>(line), raw);
        });
        if (!ok || img->endline() != 0) return -1;
    }
    return img->close() == 0 ? 0 : -1;
}

class FLpbmwriter : public FLconverter {
public:
    const char* name() override { return "PBM Writer"; }
    int convert(FLfile* in, FLfile* out) override;
    FLconverter* dup() override { return new FLpbmwriter; }
};

int FLpbmwriter::convert(FLfile* in, FLfile* out) {
    std::unique_ptr<ILimage> img(new ILimage(in));
    if (!img->isopen()) return -1;
    int width = 0, height = 0;
    unsigned flags = 0;
    if (img->get(ILimage::K_SIZE, &width, &height) != 0 || img->get(ILimage::K_CHANNELS, &flags) != 0 ||
        img->set(ILimage::K_ORIENT, 1) != 0 || img->set(ILimage::K_PACKED, 1) != 0 ||
        img->set(ILimage::K_BYTES, 1) != 0)
        return -1;
    flags &= unsigned(ILimage::C_COLOR | ILimage::C_ALPHA | ILimage::C_NOCOLOR);
    // 0 grey, 2 grey and alpha, 1 colour, 3 colour and alpha, 16 no channel data.
    if (flags != 0 && flags != 1 && flags != 2 && flags != 3 && flags != 16) return -1;
    const bool colour = (flags & 1) != 0, alpha = (flags & 2) != 0, none = flags == 16;
    char header[64];
    const int n = std::snprintf(header, sizeof header, "P%d\n%d %d\n255\n", colour ? 6 : 5, width, height);
    if (!FLwriteall(out, header, unsigned(n))) return -1;
    const int ch = colour ? 3 : 1, in_ch = ch + (alpha ? 1 : 0);
    std::vector<uint8_t> row(size_t(width) * ch, 0);
    for (int y = 0; y < height; y++) {
        if (!none) {
            const void* line = nullptr;
            if (img->bgnline(&line, nullptr, nullptr) != 0) return -1;
            const uint8_t* p = static_cast<const uint8_t*>(line);
            // The native order (alpha,) blue, green, red or (alpha,) grey, reversed.
            for (int x = 0; x < width; x++)
                for (int c = 0; c < ch; c++) row[size_t(x) * ch + c] = p[size_t(x) * in_ch + size_t(in_ch - 1 - c)];
            if (img->endline() != 0) return -1;
        }
        if (!FLwriteall(out, row.data(), unsigned(row.size()))) return -1;
    }
    return 0;
}

FLpbmreader pbmReader;
FLpbmwriter pbmWriter;

} // namespace
