// What the raw video frame tests share: frame files built from known samples in each of the
// three layouts (packed here from the layouts' description, apart from the reader's own
// unpacking), the nine frame files, and the running of an independent tool.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace yuv {

typedef std::vector<uint8_t> Bytes;

// One of the nine frame files: its size, frame, layout code and bits per sample.
struct FrameFile {
    size_t size;
    int width, height, layout, bits, lineBytes;
};

const FrameFile nine[9] = {
    {699840, 720, 486, 4, 8, 1440},     {874800, 720, 486, 5, 10, 1800},
    {933120, 720, 486, 6, 10, 1920},    {829440, 720, 576, 4, 8, 1440},
    {1036800, 720, 576, 5, 10, 1800},   {1105920, 720, 576, 6, 10, 1920},
    {4147200, 1920, 1080, 4, 8, 3840},  {5184000, 1920, 1080, 5, 10, 4800},
    {5529600, 1920, 1080, 6, 10, 5120},
};

// The samples of file line L, in pair order (Cb Y0 Cr Y1 ...), 2 × width of them.
typedef std::function<int(int line, int index)> Samples;

// Packs one line of samples in a layout: 4 one byte each; 5 each pair's four 10-bit samples
// as a 40-bit big-endian string; 6 groups of three samples as three upper bytes and a byte
// of their lower two bits, the first sample's lowest.
inline void packLine(const std::vector<int>& s, int layout, Bytes& out) {
    if (layout == 4) {
        for (int v : s) out.push_back(uint8_t(v));
    } else if (layout == 5) {
        for (size_t k = 0; k + 4 <= s.size(); k += 4) {
            const uint64_t bits = uint64_t(s[k]) << 30 | uint64_t(s[k + 1]) << 20 |
                                  uint64_t(s[k + 2]) << 10 | uint64_t(s[k + 3]);
            for (int b = 4; b >= 0; b--) out.push_back(uint8_t(bits >> (8 * b)));
        }
    } else {
        for (size_t k = 0; k + 3 <= s.size(); k += 3) {
            out.push_back(uint8_t(s[k] >> 2));
            out.push_back(uint8_t(s[k + 1] >> 2));
            out.push_back(uint8_t(s[k + 2] >> 2));
            out.push_back(uint8_t((s[k] & 3) | (s[k + 1] & 3) << 2 | (s[k + 2] & 3) << 4));
        }
    }
}

// A frame file of the given frame and layout whose samples are `samples`.
inline Bytes frameFile(const FrameFile& f, const Samples& samples) {
    Bytes out;
    out.reserve(f.size);
    std::vector<int> s(size_t(f.width) * 2);
    for (int line = 0; line < f.height; line++) {
        for (int i = 0; i < 2 * f.width; i++) s[size_t(i)] = samples(line, i);
        packLine(s, f.layout, out);
    }
    return out;
}

// The same samples in every pair of every line.
inline Samples uniform(int cb, int y0, int cr, int y1) {
    return [=](int, int i) {
        const int k = i & 3;
        return k == 0 ? cb : k == 1 ? y0 : k == 2 ? cr : y1;
    };
}

// A sample of `bits` bits that varies with the line and the position, reaching every bit.
inline int patternSample(int line, int index, int bits) {
    const uint32_t h = uint32_t(line) * 2654435761u ^ uint32_t(index) * 40503u;
    return int((h ^ (h >> 13)) & ((1u << bits) - 1));
}

// The channel that verbatim decoding makes of a sample: 8-bit as it is, 10-bit spread over
// 16 bits with its top bits repeated below, at most 65535.
inline int verbatimChannel(int sample, int bits) {
    if (bits == 8) return sample;
    const int v = sample * 64 + (sample >> 2);
    return v > 65535 ? 65535 : v;
}

inline void save(const std::string& path, const Bytes& b) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

inline Bytes load(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Whether ImageMagick's convert is there to compare with.
inline bool haveConvert() {
    return std::system("command -v convert >/dev/null 2>&1") == 0;
}

} // namespace yuv
