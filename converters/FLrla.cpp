// RLA files (the Wavefront layout: a 740-byte big-endian header, a table of row offsets,
// then per row one record for each channel, colour, matte then auxiliary), on the header and
// run-length codec shared with the RLA translator (ZuxRlaHeader, ZuxRlaCodec). The reader
// keeps three colour channels, the first matte as alpha and the first auxiliary channel as
// depth, and knows the depth files of 3D Studio MAX (depth negated, in four byte-plane
// records). The RLA writer stores depth as floats; the RPF writer in the 3D Studio MAX form.
#include "FLconverter.h"
#include "FLxtio.h"
#include "ILimage.h"
#include "ZuxRlaCodec.h"
#include "ZuxRlaHeader.h"

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace {

const long kHeader = long(sizeof(ZuxRlaHeader));
// The id of the native field holding the gamma: the letters G, A, M and element width 4.
const uint32_t kGammaField = 0x47414D04;

// Bytes per sample for a bit depth: 1 up to 8 bits, 2 up to 16, else 4.
int bytesForBits(int bits) { return bits <= 8 ? 1 : bits <= 16 ? 2 : 4; }

float floatOf(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

uint32_t bitsOf(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

// A number at the start of a text field that need not end in NUL.
double fieldNumber(const char* field, size_t size) {
    char text[64] = {};
    std::memcpy(text, field, std::min(size, sizeof text - 1));
    return std::atof(text);
}

// Moves a file forward to `to`: a seek, or reading and dropping on a source that cannot seek.
bool skipTo(FLfile* f, long to) {
    if (f->tell() == to) return true;
    if (f->seek(to, SEEK_SET) == 0) return true;
    if (f->tell() > to) return false;
    uint8_t buf[4096];
    while (f->tell() < to) {
        const long n = std::min<long>(sizeof buf, to - f->tell());
        if (!FLreadall(f, buf, unsigned(n))) return false;
    }
    return true;
}

// One channel kind of the file as the reader takes it.
struct Kind {
    int count = 0;      // channels of the kind in the file
    bool isFloat = false;
    int bits = 0;       // significant bits of an integer sample
    int fileBytes = 0;  // bytes per file sample
};

// Stores a channel's samples (raw: file values, float bits for float channels) at every
// `step`-th sample of a native line of T. Integers go to the top of the native sample
// (rotated right by their bits, so that a 10-bit value v in 16 bits becomes v x 64 and an
// 8-bit one v x 256); in a float line they are scaled to 0 to 1.
template <class T> void storeSamples(const uint32_t* raw, int n, const Kind& k, T* dst, int step) {
    if constexpr (std::is_same_v<T, float>) {
        const int bits = k.bits > 0 && k.bits <= 32 ? k.bits : k.fileBytes * 8;
        const double top = double((uint64_t(1) << bits) - 1);
        for (int i = 0; i < n; i++, dst += step)
            *dst = k.isFloat ? floatOf(raw[i]) : float(std::min(1.0, double(raw[i]) / top));
    } else {
        const int width = int(sizeof(T)) * 8;
        const int r = k.bits > 0 && k.bits < width ? k.bits : 0;
        for (int i = 0; i < n; i++, dst += step) {
            const uint32_t v = raw[i] & ((uint32_t(1) << width) - 1);
            *dst = T(r ? ((v >> r) | (v << (width - r))) : v);
        }
    }
}

class FLrlareader : public FLconverter {
public:
    const char* name() override { return "RLA Reader"; }
    int convert(FLfile* in, FLfile* out) override;
    FLconverter* dup() override { return new FLrlareader; }

private:
    bool readRecord(FLfile* in);
    bool skipRecords(FLfile* in, int n);
    bool decode(const Kind& k);

    int m_activeWidth = 0;
    std::vector<uint8_t> m_record; // one record, its length in m_length
    size_t m_length = 0;
    std::vector<uint8_t> m_plane;
    std::vector<uint32_t> m_raw; // a decoded channel: file values or float bits
};

// Reads one record: its length (at most 8 bytes a pixel) and its bytes.
bool FLrlareader::readRecord(FLfile* in) {
    uint8_t len[2];
    if (!FLreadall(in, len, 2)) return false;
    m_length = FLbe16(len);
    if (m_length > m_record.size()) return false;
    return FLreadall(in, m_record.data(), unsigned(m_length));
}

bool FLrlareader::skipRecords(FLfile* in, int n) {
    for (int i = 0; i < n; i++) {
        uint8_t len[2];
        if (!FLreadall(in, len, 2) || !skipTo(in, in->tell() + long(FLbe16(len)))) return false;
    }
    return true;
}

// Decodes the record read into m_raw: big-endian floats, or one run-length plane per file
// byte, most significant first. What the record lacks is zero.
bool FLrlareader::decode(const Kind& k) {
    const int n = m_activeWidth;
    std::fill(m_raw.begin(), m_raw.end(), 0u);
    if (k.isFloat) {
        const size_t whole = std::min(m_length / 4, size_t(n));
        for (size_t i = 0; i < whole; i++) m_raw[i] = FLbe32(&m_record[i * 4]);
        return true;
    }
    size_t pos = 0;
    for (int plane = 0; plane < k.fileBytes; plane++) {
        ZuxRlaCodec::unpack(m_record.data(), m_length, pos, m_plane.data(), n);
        for (int i = 0; i < n; i++) m_raw[size_t(i)] = m_raw[size_t(i)] << 8 | m_plane[size_t(i)];
    }
    return true;
}

int FLrlareader::convert(FLfile* in, FLfile* out) {
    ZuxRlaHeader h;
    if (!FLreadall(in, &h, unsigned(kHeader))) return -1;
    h.swap();
    const bool max3d = h.isRpf();
    if (max3d) {
        h.numAux = 1;
        h.auxType = 0;
        h.auxBits = 32;
    }
    if (!h.plausible(true)) return -1;
    // The active window must lie inside the image window.
    const int width = h.windowRight - h.windowLeft + 1, height = h.windowTop - h.windowBottom + 1;
    const int left = h.activeLeft - h.windowLeft, right = h.activeRight - h.windowLeft;
    const int bottom = h.activeBottom - h.windowBottom, top = h.activeTop - h.windowBottom;
    if (width < 1 || height < 1 || left < 0 || left > right || right >= width || bottom < 0 || bottom > top ||
        top >= height)
        return -1;
    const int activeWidth = right - left + 1, activeHeight = top - bottom + 1;
    // Rows outside the active window take no bytes of the file, but a header claiming an
    // image thousands of times larger than its file is refused before its rows are made.
    const long fileSize = in->filesize();
    if (fileSize > 0 && double(width) * height > 4096.0 * double(fileSize)) {
        std::fprintf(stderr, "RLA: invalid header - image larger than the file\n");
        return -1;
    }

    Kind colour, matte, aux;
    colour.count = h.numChannels, matte.count = h.numMattes, aux.count = h.numAux;
    colour.isFloat = colour.count > 0 && h.storageType == 4;
    matte.isFloat = matte.count > 0 && h.matteType == 4;
    aux.isFloat = aux.count > 0 && h.auxType == 4;
    colour.bits = h.chanBits, matte.bits = h.matteBits, aux.bits = h.auxBits;
    for (Kind* k : {&colour, &matte, &aux}) k->fileBytes = k->isFloat ? 4 : bytesForBits(k->bits);
    const int bytes = colour.isFloat || matte.isFloat
                          ? 4
                          : bytesForBits(std::max(colour.count > 0 ? colour.bits : 0, matte.count > 0 ? matte.bits : 0));
    const int keptColour = colour.count >= 3 ? 3 : colour.count;
    const bool alpha = matte.count > 0, depth = aux.count > 0;
    unsigned flags = keptColour == 3 ? 1u : keptColour == 1 ? 0u : 16u;
    if (alpha) flags |= 2;
    if (depth) flags |= 4;
    const int channels = keptColour + (alpha ? 1 : 0);

    std::vector<uint8_t> table(size_t(activeHeight) * 4);
    if (!FLreadall(in, table.data(), unsigned(table.size()))) return -1;
    std::vector<long> offsets(static_cast<size_t>(activeHeight));
    bool increasing = true;
    for (int r = 0; r < activeHeight; r++) {
        offsets[size_t(r)] = long(FLbe32(&table[size_t(r) * 4]));
        if (r > 0 && offsets[size_t(r)] <= offsets[size_t(r) - 1]) increasing = false;
    }
    if (!increasing) {
        // A copy of what is left of a pipe starts where the reading stood: positions in it are
        // the file's less what was consumed.
        const long consumed = in->tell();
        if (in->enable_seek() != 0) return -1;
        const long shift = in->tell() - consumed;
        for (long& o : offsets) o += shift;
    }
    const double gamma = fieldNumber(h.gamma, sizeof h.gamma);
    const double ratio = fieldNumber(h.aspectRatio, sizeof h.aspectRatio);
    const double pixelAspect = ratio > 0 ? 1.0 / ratio : 1.0;

    std::unique_ptr<ILimage> img(new ILimage(out));
    if (!img->isopen()) return -1;
    const int window[4] = {left, bottom, activeWidth, activeHeight};
    const float gammaValue = float(gamma);
    if (img->set(ILimage::K_CHANNELS, flags) != 0 || img->set(ILimage::K_BYTES, bytes) != 0 ||
        img->set(ILimage::K_SIZE, width, height) != 0 || img->set(ILimage::K_PACKED, 1) != 0 ||
        img->set(ILimage::K_TILESIZE, width, 16) != 0 || img->set(ILimage::K_FORMAT, "RLA") != 0 ||
        img->set(ILimage::K_ORIENT, 0) != 0 || img->set(ILimage::K_DOD, window) != 0 ||
        img->set(ILimage::K_FIELD, kGammaField, 4, &gammaValue) != 0 ||
        img->set(ILimage::K_PIXASPECT, pixelAspect) != 0)
        return -1;

    // A file of depth alone, or of no channel at all (an empty frame), has lines without
    // colour: the stream takes no colour pointer for them.
    const size_t lineBytes = size_t(width) * size_t(channels) * size_t(bytes);
    auto zeroLines = [&](int n) {
        for (int i = 0; i < n; i++) {
            void *line = nullptr, *z = nullptr;
            if (img->bgnline(channels ? &line : nullptr, depth ? &z : nullptr, nullptr) != 0) return false;
            if (line && channels) std::memset(line, 0, lineBytes);
            if (z) std::memset(z, 0, size_t(width) * 4);
            if (img->endline() != 0) return false;
        }
        return true;
    };
    if (!zeroLines(bottom)) return -1;

    m_activeWidth = activeWidth;
    m_record.assign(size_t(activeWidth) * 8, 0);
    m_plane.assign(size_t(activeWidth), 0);
    m_raw.assign(size_t(activeWidth), 0);
    for (int r = 0; r < activeHeight; r++) {
        if (!skipTo(in, offsets[size_t(r)])) return -1;
        void *line = nullptr, *z = nullptr;
        if (img->bgnline(channels ? &line : nullptr, depth ? &z : nullptr, nullptr) != 0) return -1;
        if (activeWidth != width) {
            if (line && channels) std::memset(line, 0, lineBytes);
            if (z) std::memset(z, 0, size_t(width) * 4);
        }
        float* zrow = static_cast<float*>(z) + (z ? left : 0);
        auto place = [&](const Kind& k, int position) {
            return FLwithsample(bytes, [&](auto t) {
                using T = decltype(t);
                T* p = static_cast<T*>(line) + size_t(left) * size_t(channels) + size_t(position);
                storeSamples(m_raw.data(), activeWidth, k, p, channels);
            });
        };
        // Colour channels R, G, B land at native positions 2, 1, 0 (after the alpha).
        for (int c = 0; c < keptColour; c++) {
            if (!readRecord(in) || !decode(colour) || !place(colour, keptColour - 1 - c + (alpha ? 1 : 0)))
                return -1;
        }
        if (!skipRecords(in, colour.count - keptColour)) return -1;
        if (alpha && (!readRecord(in) || !decode(matte) || !place(matte, 0) || !skipRecords(in, matte.count - 1)))
            return -1;
        if (max3d) {
            // Four records of the depth floats' bytes, most significant first; the file holds -z.
            std::fill(m_raw.begin(), m_raw.end(), 0u);
            for (int plane = 0; plane < 4; plane++) {
                if (!readRecord(in)) return -1;
                size_t pos = 0;
                ZuxRlaCodec::unpack(m_record.data(), m_length, pos, m_plane.data(), activeWidth);
                for (int i = 0; i < activeWidth; i++) m_raw[size_t(i)] = m_raw[size_t(i)] << 8 | m_plane[size_t(i)];
            }
            for (int i = 0; i < activeWidth; i++) zrow[i] = -floatOf(m_raw[size_t(i)]);
        } else if (depth) {
            if (!readRecord(in) || !decode(aux)) return -1;
            for (int i = 0; i < activeWidth; i++)
                zrow[i] = aux.isFloat ? floatOf(m_raw[size_t(i)]) : float(m_raw[size_t(i)]);
            if (!skipRecords(in, aux.count - 1)) return -1;
        }
        if (img->endline() != 0) return -1;
    }
    if (!zeroLines(height - 1 - top)) return -1;
    return img->close() == 0 ? 0 : -1;
}

// The login name of the effective user, empty when it has none.
std::string userName() {
    std::vector<char> buf(16384);
    struct passwd pw, *found = nullptr;
    if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found || !found->pw_name) return "";
    return found->pw_name;
}

class FLrlawriter : public FLconverter {
public:
    const char* name() override { return "RLA Writer"; }
    int convert(FLfile* in, FLfile* out) override;
    FLconverter* dup() override { return new FLrlawriter; }

protected:
    bool m_rpf = false; // depth in the 3D Studio MAX form
};

class FLrpfwriter : public FLrlawriter {
public:
    FLrpfwriter() { m_rpf = true; }
    const char* name() override { return "RPF Writer"; }
    FLconverter* dup() override { return new FLrpfwriter; }
};

// Gathers byte `plane` (0 the most significant) of the samples at every `step`-th place.
template <class T> void gatherPlane(const T* src, int n, int step, int plane, uint8_t* dst) {
    const int shift = (int(sizeof(T)) - 1 - plane) * 8;
    for (int i = 0; i < n; i++, src += step) {
        uint32_t v;
        if constexpr (std::is_same_v<T, float>)
            v = bitsOf(*src);
        else
            v = uint32_t(*src);
        dst[i] = uint8_t(v >> shift);
    }
}

int FLrlawriter::convert(FLfile* in, FLfile* out) {
    if (out->enable_seek() != 0) return -1;
    std::unique_ptr<ILimage> img(new ILimage(in));
    if (!img->isopen()) return -1;
    int width = 0, height = 0, bytes = 0;
    unsigned flags = 0;
    double pixelAspect = 1.0;
    if (img->get(ILimage::K_CHANNELS, &flags) != 0 || img->get(ILimage::K_SIZE, &width, &height) != 0 ||
        img->get(ILimage::K_BYTES, &bytes) != 0 || img->get(ILimage::K_PIXASPECT, &pixelAspect) != 0 ||
        img->set(ILimage::K_PACKED, 1) != 0)
        return -1;
    if (width < 1 || height < 1 || width > 32767 || height > 32767 || (bytes != 1 && bytes != 2 && bytes != 4))
        return -1;
    const int colour = (flags & ILimage::C_COLOR) ? 3 : (flags & ILimage::C_NOCOLOR) ? 0 : 1;
    const bool alpha = (flags & ILimage::C_ALPHA) != 0, depth = (flags & ILimage::C_DEPTH) != 0;
    const bool rpf = m_rpf && depth;
    const int channels = colour + (alpha ? 1 : 0);
    // A record's length is 16 bits: a float row of more than 16383 samples does not fit.
    if ((bytes == 4 || (depth && !rpf)) && size_t(width) * 4 > 65535) return -1;

    utsname host;
    const char* machine = uname(&host) == 0 ? host.nodename : "";
    const std::string user = userName();
    ZuxRlaHeader h;
    h.fill(width, height, bytes, colour, alpha ? 1 : 0, depth, rpf, out->filename() ? out->filename() : "", machine,
           user.c_str(), 1.0 / (pixelAspect > 0 ? pixelAspect : 1.0));
    h.swap();
    std::vector<uint8_t> table(size_t(height) * 4, 0);
    if (!FLwriteall(out, &h, unsigned(kHeader)) || !FLwriteall(out, table.data(), unsigned(table.size()))) return -1;

    const size_t planeRoom = size_t(width) + (size_t(width) + 127) / 128;
    std::vector<uint8_t> plane(static_cast<size_t>(width)), record(planeRoom * 4 + 2);
    std::vector<float> negated(static_cast<size_t>(width));
    // Writes a record: its 16-bit length, then its bytes.
    auto writeRecord = [&](size_t n) {
        if (n == 0 || n > 65535) return false;
        uint8_t len[2];
        FLputbe16(len, unsigned(n));
        return FLwriteall(out, len, 2) && FLwriteall(out, record.data(), unsigned(n));
    };
    // Encodes planes [first, first + count) of the samples of one channel into one record.
    auto encode = [&](const void* src, int sampleBytes, int step, int first, int count) {
        size_t n = 0;
        for (int p = first; p < first + count; p++) {
            FLwithsample(sampleBytes, [&](auto t) {
                using T = decltype(t);
                gatherPlane(static_cast<const T*>(src), width, step, p, plane.data());
            });
            n += ZuxRlaCodec::pack(plane.data(), width, record.data() + n);
        }
        return n;
    };
    auto rawFloats = [&](const float* src, int step) {
        for (int i = 0; i < width; i++, src += step)
            FLputbe32(&record[size_t(i) * 4], bitsOf(*src));
        return size_t(width) * 4;
    };

    for (int y = 0; y < height; y++) {
        const void *line = nullptr, *z = nullptr;
        if (img->bgnline(&line, depth ? &z : nullptr, nullptr) != 0) return -1;
        FLputbe32(&table[size_t(y) * 4], uint32_t(out->tell()));
        // From the last native position to the first: R, G, B, then A.
        for (int c = channels - 1; c >= 0; c--) {
            const size_t n = bytes == 4 ? rawFloats(static_cast<const float*>(line) + c, channels)
                                        : encode(static_cast<const uint8_t*>(line) + size_t(c) * size_t(bytes), bytes,
                                                 channels, 0, bytes);
            if (!writeRecord(n)) return -1;
        }
        if (depth && !rpf) {
            if (!writeRecord(rawFloats(static_cast<const float*>(z), 1))) return -1;
        } else if (rpf) {
            const float* d = static_cast<const float*>(z);
            for (int i = 0; i < width; i++) negated[size_t(i)] = -d[i];
            for (int p = 0; p < 4; p++)
                if (!writeRecord(encode(negated.data(), 4, 1, p, 1))) return -1;
        }
        if (img->endline() != 0) return -1;
    }
    if (out->seek(kHeader, SEEK_SET) != 0 || !FLwriteall(out, table.data(), unsigned(table.size()))) return -1;
    return 0;
}

FLrlareader rlaReader;
FLrlawriter rlaWriter;
FLrpfwriter rpfWriter;

} // namespace
